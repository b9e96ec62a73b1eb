// CSV files as people have them: written by R or by a spreadsheet, with
// commas, semicolons or tabs between the fields, decimal commas, Latin-1
// text, blank or unwritable header names, and NA for a missing number.
//
// The dialect is settled once, when the dictionary is read, from the first
// bytes of the file (and from a full scan for the encoding) unless the
// command line fixes it; it is kept in the data set so that every later
// reading splits and converts the records exactly as the scan did.
#ifndef DUALMAP_HOST_DATA_CSV_DIALECT_H
#define DUALMAP_HOST_DATA_CSV_DIALECT_H

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/data/libraries.h"

namespace host {

// What the command line asks of every CSV file.
struct CsvRequest {
    char delimiter = 0;           // 0: found from the file
    char decimal = 0;             // 0: ',' after a ';' delimiter, else '.'
    std::vector<std::string> na;  // texts that are missing in any column
    bool schema = true;           // apply NAME.schema.json beside the file
    std::string data_source;      // where the file's bytes are read from, when not its path
    std::string schema_source;    // where the schema's bytes are read from, when not its path
};

// Reads the dictionary of the CSV file ds->path into ds: the dialect
// (ds->csv), the variables with their names, types and lengths, and the
// schema beside the file, and ds->tally when the scan read every record
// of a file that did not change meanwhile. notes receives one text per finding the user
// should hear of (a delimiter other than a comma, Latin-1 text, renamed
// variables), without "NOTE:". records_read, when given, is called with
// the records scanned since its last call, every few thousand. Returns
// false with *error naming the file: it cannot be opened, is a spreadsheet
// workbook, is empty, has a header but no records, or holds a malformed
// record (by its line).
bool load_csv_file(DataSet *ds, const CsvRequest &request, std::vector<std::string> *notes,
                   const std::function<void(long)> &records_read, std::string *error);

// The stamp of the file at path (following links), or false when it
// cannot be had.
bool file_stamp(const std::string &path, FileStamp *stamp);

// The kind of spreadsheet workbook whose file starts with head ("an Excel
// or OpenDocument workbook (zip)", "an Excel 97-2003 workbook"), or null
// when head starts no workbook.
const char *workbook_kind(std::string_view head);

// The delimiter of the CSV text that starts with sample: of ',', ';' and
// tab, the one that splits the header into more than one field and every
// record of the sample into as many; the one splitting the header most
// finely wins, a comma on a tie. cut says the sample ends inside the file,
// so its last record may be partial and is not counted. ',' when none
// fits.
char detect_delimiter(const std::string &sample, bool cut);

// True when text is valid UTF-8; with cut, a sequence broken off at the
// very end is allowed.
bool is_valid_utf8(std::string_view text, bool cut);

// The UTF-8 text of Latin-1 bytes.
std::string latin1_to_utf8(std::string_view text);

// Gives every variable a name the statements can write, from the header's
// texts in vars[k].name: a blank first column (R's row names) becomes
// _ROWNAME_, another blank column VARn; accented Latin letters lose their
// accents, any other character that a name cannot hold becomes '_', a
// leading digit gets a '_' before it, and the name is cut to 32 bytes.
// Names that are valid already keep their name; a made name, or a later
// one equal to an earlier one but for case, gets the suffix _2, _3, ... (cut
// to fit 32 bytes) that makes it unique. A renamed variable keeps its
// header's text in .header. Returns the renamings, header text -> name.
std::vector<std::pair<std::string, std::string>> make_variable_names(std::vector<Variable> *vars);

// The NOTE text listing the renamings of data set name.
std::string renaming_note(const std::string &name,
                          const std::vector<std::pair<std::string, std::string>> &renamed);

}  // namespace host

#endif
