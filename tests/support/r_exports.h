// The smoking table of R's ca package (staff groups SM JM SE JE SC by
// smoking none light medium heavy) as R and spreadsheets write it. Each
// text is what R 4 wrote, byte for byte, for the call named above it.
#ifndef DUALMAP_TESTS_SUPPORT_R_EXPORTS_H
#define DUALMAP_TESTS_SUPPORT_R_EXPORTS_H

namespace dmtest {

// write.csv(smoke, row.names = FALSE)
inline const char kPlain[] =
    "\"none\",\"light\",\"medium\",\"heavy\"\n4,2,3,2\n4,3,7,4\n25,10,12,4\n18,24,33,13\n10,6,7,2\n";

// write.csv(smoke)
inline const char kRowNames[] =
    "\"\",\"none\",\"light\",\"medium\",\"heavy\"\n\"SM\",4,2,3,2\n\"JM\",4,3,7,4\n\"SE\",25,10,12,4\n"
    "\"JE\",18,24,33,13\n\"SC\",10,6,7,2\n";

// s <- smoke; s$light[2] <- NA; write.csv(s)
inline const char kRowNamesNA[] =
    "\"\",\"none\",\"light\",\"medium\",\"heavy\"\n\"SM\",4,2,3,2\n\"JM\",4,NA,7,4\n\"SE\",25,10,12,4\n"
    "\"JE\",18,24,33,13\n\"SC\",10,6,7,2\n";

// The same data with the cell left empty, as dualmap has always read it.
inline const char kRowNamesEmpty[] =
    "\"\",\"none\",\"light\",\"medium\",\"heavy\"\n\"SM\",4,2,3,2\n\"JM\",4,,7,4\n\"SE\",25,10,12,4\n"
    "\"JE\",18,24,33,13\n\"SC\",10,6,7,2\n";

// write.csv2(smoke): the European spreadsheet form
inline const char kSemicolon[] =
    "\"\";\"none\";\"light\";\"medium\";\"heavy\"\n\"SM\";4;2;3;2\n\"JM\";4;3;7;4\n\"SE\";25;10;12;4\n"
    "\"JE\";18;24;33;13\n\"SC\";10;6;7;2\n";

// write.csv2(smoke / 2): decimal commas
inline const char kSemicolonHalves[] =
    "\"\";\"none\";\"light\";\"medium\";\"heavy\"\n\"SM\";2;1;1,5;1\n\"JM\";2;1,5;3,5;2\n\"SE\";12,5;5;6;2\n"
    "\"JE\";9;12;16,5;6,5\n\"SC\";5;3;3,5;1\n";

// write.csv(smoke / 2)
inline const char kHalves[] =
    "\"\",\"none\",\"light\",\"medium\",\"heavy\"\n\"SM\",2,1,1.5,1\n\"JM\",2,1.5,3.5,2\n\"SE\",12.5,5,6,2\n"
    "\"JE\",9,12,16.5,6.5\n\"SC\",5,3,3.5,1\n";

// write.table(smoke, sep = "\t", quote = FALSE): the header has no cell
// for the row names
inline const char kTab[] =
    "none\tlight\tmedium\theavy\nSM\t4\t2\t3\t2\nJM\t4\t3\t7\t4\nSE\t25\t10\t12\t4\nJE\t18\t24\t33\t13\n"
    "SC\t10\t6\t7\t2\n";

// write.csv(data.frame(x = c("Café", "Thé"), n = 1:2), row.names = FALSE,
//           fileEncoding = "latin1")
inline const char kLatin1[] = "\"x\",\"n\"\n\"Caf\xE9\",1\n\"Th\xE9\",2\n";

// The same in UTF-8, as write.csv writes it by default.
inline const char kUtf8[] = "\"x\",\"n\"\n\"Caf\xC3\xA9\",1\n\"Th\xC3\xA9\",2\n";

// write.csv(data.frame(check.names = FALSE, "tea.time" = c("yes", "no"),
//                      How = 1:2, how = 3:4, "Café" = 5:6), row.names = FALSE)
inline const char kNames[] =
    "\"tea.time\",\"How\",\"how\",\"Caf\xC3\xA9\"\n\"yes\",1,3,5\n\"no\",2,4,6\n";

}  // namespace dmtest

#endif
