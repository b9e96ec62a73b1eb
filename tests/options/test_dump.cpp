// dmapp7: the diagnostic dump of the state record.
#include <gtest/gtest.h>

#include <cstring>

#include "syntax/options.h"
#include "tests/options/options_support.h"

using namespace opttest;

namespace {

// Runs dmapp7 in a fresh host with the given debug level and returns the trace lines it recorded.
// The optional fill runs after the level is set, so a test can put values into the state record
// before the dump reads them.
std::vector<std::string> dump_at(int level, const std::function<void(COM *)> &fill = nullptr)
{
    OptionsHost host;
    // Starts at -1 so that the check below fails if the host never runs the lambda.
    int rc = -1;
    host.run([&] {
        COM *com = dmap_com();
        com->debug = level;
        if (fill)
            fill(com);
        rc = dmapp7();
    });
    EXPECT_EQ(rc, 0);
    return record().traces;
}

// The field names of the dump, in the order the lines must come.
const char *const kFields[] = {
    "burtn", "mininert", "fuzz", "rowcoor", "colcoor", "datafile", "outcfile", "outffile",
    "xvgiptr", "xvpcptr", "xvpfptr", "bufname", "bufvar", "bufrowvar", "bufcolvar", "bufrow",
    "bufcol", "bylist", "svarptr", "vnumptr", "expr1ptr", "expr2ptr", "buffer", "varstrun",
    "path", "varstr", "bufflen", "xexitrc", "debug", "ndimens", "ncatvars", "lengthrow",
    "lengthcol", "lengthmax", "nby", "nvars", "nvarstrs", "nsupvars", "nsupcols", "nsuprows",
    "nsupcatvars", "nrows", "ncols", "weight", "idvar", "nexpr1", "nexpr2", "nrawrows",
    "nrawcols", "perfreq", "best", "observed", "rp", "cp", "print", "printrows", "printcols",
    "outputrows", "outputcols", "cellchi2", "expected", "deviatio", "summary", "pattern",
    "partial", "rowcross", "colcross", "freqout", "missing", "mca", "binary", "zmaflag",
    "fuzzy", "printinert", "printgreen", "printbenze", "kelgraph", "plotflip", "type",
};
// Taken from the array itself, so adding a name to kFields changes the line count that the
// level-two test expects.
const size_t kNFields = sizeof kFields / sizeof kFields[0];

TEST(Dmapp7, SilentWithoutDebug)
{
    // Level 0 must leave no trace lines at all.
    EXPECT_TRUE(dump_at(0).empty());
}

TEST(Dmapp7, LevelOneTracesOnlyTheEntry)
{
    // Level 1 gives the entry line only, with no dump and no return line.
    EXPECT_EQ(dump_at(1), std::vector<std::string>{"dmapp7"});
}

TEST(Dmapp7, LevelTwoDumpsEveryFieldInOrder)
{
    const std::string rule = "------------------------------";
    std::vector<std::string> lines = dump_at(2);
    // One entry line, three header lines (rule, title, rule), one line per field, the closing rule
    // and the return line, so N fields give N + 5 lines.
    ASSERT_EQ(lines.size(), 1 + 3 + kNFields + 1 + 1);
    EXPECT_EQ(lines[0], "dmapp7");
    EXPECT_EQ(lines[1], rule);
    EXPECT_EQ(lines[2], "COM. structure:");
    EXPECT_EQ(lines[3], rule);
    for (size_t i = 0; i < kNFields; ++i) {
        // Names are padded to 11 characters before "= ", except the one that fills them.
        std::string name = kFields[i];
        // Example: "burtn" has 5 characters and gets 6 spaces, giving "burtn      = ".
        // "nsupcatvars" has 11 and gets none, giving "nsupcatvars= ".
        std::string head = name.size() >= 11 ? name + "= " : name + std::string(11 - name.size(), ' ') + "= ";
        // Only the prefix is compared because the value after "= " depends on the field.
        EXPECT_EQ(lines[4 + i].compare(0, head.size(), head), 0)
            << "line " << 4 + i << ": " << lines[4 + i] << " (expected " << name << ")";
    }
    EXPECT_EQ(lines[lines.size() - 2], rule);
    EXPECT_EQ(lines.back(), "dmapp7 return");
}

TEST(Dmapp7, FieldValues)
{
    // Static, so its address stays valid after the lambda returns. Only its non-null address
    // matters.
    static int data;
    std::vector<std::string> lines = dump_at(2, [](COM *c) {
        c->burtn = 12.5;
        c->fuzz = 1e-8;
        // Eight bytes with no terminator fill the fixed-width field, trailing blank included, and
        // the dump must show all eight.
        std::memcpy(c->rowcoor, "DAID1/2 ", 8);
        std::memcpy(c->colcoor, " B      ", 8);
        c->datafile = &data;
        // Too large for 32 bits, so a truncated print would show up.
        c->bufflen = 123456789012L;
        c->xexitrc = 4;
        c->ndimens = 3;
        // Checks that a negative count keeps its sign.
        c->nsupcatvars = -7;
        // A character field is expected to print as the character itself, not as its code.
        c->perfreq = 'P';
        c->mca = 1;
        c->plotflip = 1;
        // Nine bytes, and unlike every other field the expected type line has no closing period.
        std::memcpy(c->type, "COLUMN   ", 9);
    });
    // Matches a name only when a space or '=' follows it, so "print" does not pick up "printrows"
    // or "printinert".
    auto line = [&](const char *name) {
        for (const std::string &l : lines) {
            std::string head = std::string(name);
            if (l.compare(0, head.size(), head) == 0 &&
                (l.size() > head.size() && (l[head.size()] == ' ' || l[head.size()] == '=')))
                return l;
        }
        // The marker makes a failed lookup read clearly in the assertion output.
        return std::string("(missing)");
    };
    EXPECT_EQ(line("burtn"), "burtn      = 12.5.");
    EXPECT_EQ(line("mininert"), "mininert   = 0.");
    // 1e-8 is expected with a two-digit exponent, "1e-08".
    EXPECT_EQ(line("fuzz"), "fuzz       = 1e-08.");
    EXPECT_EQ(line("rowcoor"), "rowcoor    = DAID1/2 .");
    EXPECT_EQ(line("colcoor"), "colcoor    =  B      .");
    // Pointer fields that were never set are expected to print "(null)".
    EXPECT_EQ(line("outcfile"), "outcfile   = (null).");
    // The address differs from run to run, so the test only checks that the value is not null.
    EXPECT_NE(line("datafile"), "datafile   = (null).");
    EXPECT_EQ(line("bufflen"), "bufflen    = 123456789012.");
    EXPECT_EQ(line("xexitrc"), "xexitrc    = 4.");
    EXPECT_EQ(line("ndimens"), "ndimens    = 3.");
    EXPECT_EQ(line("nsupcatvars"), "nsupcatvars= -7.");
    EXPECT_EQ(line("perfreq"), "perfreq    = P.");
    EXPECT_EQ(line("mca"), "mca        = 1.");
    EXPECT_EQ(line("binary"), "binary     = 0.");
    EXPECT_EQ(line("plotflip"), "plotflip   = 1.");
    EXPECT_EQ(line("type"), "type       = COLUMN   ");
}

}  // namespace
