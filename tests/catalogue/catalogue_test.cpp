// Tests of the message and text catalogues: coverage of every number the
// procedure issues or asks for (against a reference list written from the
// procedure's documented messages, independent of the catalogue's table),
// template conversions against declared arguments, severities, exact lines.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "host/catalogue.h"

namespace {

using host::Catalogue;
using Sev = Catalogue::Severity;

// Every message the procedure issues or fetches: set, number, the arguments
// its caller passes, and the severity its return code implies (108, 1008 and
// above: error; 4: warning; no change: note; fetched words: text).
struct Required {
    // Message set; the pair (set, number) is the key the catalogue's table is sorted on and that
    // find looks up.
    int set;
    int number;
    // One letter per conversion in the template, in order, as Catalogue::conversions reports them:
    // i for an int (a * width counts too), d for a double, s for a string; empty when the text
    // takes no arguments.
    const char *args;
    // Chooses the prefix that format puts first; Text marks a bare word that carries no prefix and
    // no final period.
    Sev severity;
};

// This list is checked both ways: each entry must be in the catalogue, and every catalogue message
// must be in the list. A message added to the procedure therefore needs a line here as well as in
// the table. Entries are grouped by caller, not sorted.
const Required kRequiredMessages[] = {
    // parser binding
    {129, 54, "", Sev::Error},
    // matrix store and plot messages of the common set
    {210, 52, "", Sev::Error}, {210, 53, "", Sev::Error}, {210, 54, "", Sev::Error},
    {210, 55, "", Sev::Note}, {210, 62, "", Sev::Error},
    {210, 1100, "", Sev::Note}, {210, 1102, "", Sev::Note}, {210, 1104, "", Sev::Warning},
    // eigen solver notes; 6 ends the run with 9999
    {271, 1, "", Sev::Note}, {271, 4, "", Sev::Note}, {271, 5, "", Sev::Note},
    {271, 6, "", Sev::Error}, {271, 100, "", Sev::Note},
    // option processing
    {344, 1, "", Sev::Error}, {344, 2, "", Sev::Error}, {344, 13, "s", Sev::Error},
    {344, 17, "", Sev::Error}, {344, 18, "", Sev::Error}, {344, 19, "s", Sev::Warning},
    {344, 20, "", Sev::Error}, {344, 21, "", Sev::Error}, {344, 22, "", Sev::Error},
    {344, 23, "", Sev::Error}, {344, 24, "", Sev::Error}, {344, 25, "", Sev::Error},
    {344, 26, "", Sev::Error}, {344, 29, "", Sev::Error}, {344, 30, "", Sev::Error},
    {344, 31, "", Sev::Error}, {344, 35, "ss", Sev::Warning}, {344, 37, "", Sev::Error},
    {344, 38, "", Sev::Error}, {344, 39, "", Sev::Error}, {344, 40, "", Sev::Error},
    {344, 41, "", Sev::Error}, {344, 43, "ii", Sev::Error}, {344, 46, "", Sev::Error},
    {344, 49, "", Sev::Error}, {344, 50, "ii", Sev::Note}, {344, 51, "s", Sev::Warning},
    {344, 52, "s", Sev::Warning}, {344, 53, "", Sev::Warning}, {344, 54, "", Sev::Error},
    {344, 55, "d", Sev::Warning}, {344, 56, "d", Sev::Warning}, {344, 58, "", Sev::Warning},
    {344, 59, "", Sev::Note}, {344, 60, "", Sev::Error}, {344, 61, "", Sev::Error},
    {344, 65, "", Sev::Error}, {344, 66, "", Sev::Error}, {344, 67, "", Sev::Error},
    {344, 68, "", Sev::Error}, {344, 69, "", Sev::Error}, {344, 71, "", Sev::Warning},
    {344, 72, "", Sev::Warning}, {344, 73, "", Sev::Warning}, {344, 74, "", Sev::Note},
    {344, 96, "sii", Sev::Warning},
    // setup, reading and table construction
    {344, 3, "i", Sev::Warning}, {344, 4, "i", Sev::Warning}, {344, 5, "i", Sev::Warning},
    {344, 6, "d", Sev::Error}, {344, 7, "iii", Sev::Error}, {344, 8, "i", Sev::Warning},
    {344, 9, "i", Sev::Warning}, {344, 10, "", Sev::Error}, {344, 12, "i", Sev::Warning},
    {344, 14, "i", Sev::Warning}, {344, 16, "", Sev::Error}, {344, 27, "d", Sev::Error},
    {344, 33, "i", Sev::Warning}, {344, 34, "", Sev::Error}, {344, 36, "i", Sev::Warning},
    {344, 42, "", Sev::Error}, {344, 44, "ddi", Sev::Error}, {344, 45, "", Sev::Warning},
    {344, 47, "s", Sev::Error}, {344, 48, "s", Sev::Warning}, {344, 57, "", Sev::Error},
    {344, 70, "", Sev::Error}, {344, 90, "si", Sev::Note}, {344, 91, "iii", Sev::Note},
    // VAR-mode rows cleared by a missing or negative count, named
    {344, 93, "ss", Sev::Note}, {344, 94, "ssd", Sev::Note}, {344, 95, "i", Sev::Note},
    // analysis
    {344, 11, "iiii", Sev::Warning}, {344, 15, "", Sev::Error}, {344, 28, "", Sev::Error},
    {344, 62, "", Sev::Warning}, {344, 63, "", Sev::Warning}, {344, 64, "", Sev::Warning},
    // words fetched by number: store read check, margin label, row label prefix
    {344, 108, "", Sev::Text}, {344, 140, "", Sev::Text}, {344, 144, "", Sev::Text},
};

// Every text catalogue number the output asks for, with its arguments.
struct RequiredTitle {
    // Title number; titles have no set of their own, and text answers them for set 0.
    int number;
    // Same letters as Required::args.
    const char *args;
};

// Checked both ways like kRequiredMessages: each number must have a title, and no title may be
// missing from this list.
const RequiredTitle kRequiredTitles[] = {
    {100, ""}, {101, ""}, {102, ""}, {104, "iiiii"}, {107, ""}, {108, ""},
    {141, "i"}, {147, ""}, {148, ""},
    {208, ""}, {209, ""}, {210, ""}, {211, ""}, {212, ""}, {213, ""}, {214, ""},
    {215, ""}, {216, ""}, {217, ""}, {218, ""}, {219, ""}, {220, ""},
    {308, ""}, {309, ""}, {310, ""}, {311, ""}, {312, ""}, {313, ""}, {314, ""},
    {315, ""}, {316, ""}, {317, ""}, {318, ""}, {319, ""},
    {401, ""}, {402, ""}, {403, ""}, {404, ""}, {405, ""}, {406, ""}, {407, ""},
    {408, ""}, {409, ""}, {410, ""}, {411, ""}, {412, ""}, {413, ""}, {414, ""},
    {415, ""}, {416, ""}, {417, "id"}, {420, "ii"}, {421, ""}, {422, "ii"},
    {423, "ii"}, {424, ""}, {425, ""}, {426, "isis"}, {427, "isisii"}, {428, "i"},
    {429, "i"}, {430, "i"}, {431, "isisi"},
};

// Passes the variadic arguments on as a va_list, so each argument must have the type its letter
// declares. The calls below write 10.0, not 10, for a d.
std::string line(const Catalogue &c, int set, int number, ...)
{
    va_list args;
    va_start(args, number);
    std::string s = c.format(set, number, args);
    va_end(args);
    return s;
}

// Title counterpart of line: same va_list forwarding and the same rule on argument types.
std::string title(const Catalogue &c, int number, ...)
{
    va_list args;
    va_start(args, number);
    std::string s = c.format_title(number, args);
    va_end(args);
    return s;
}

// Checks each entry against the one before it with a strict less-than, so both an out-of-order
// pair and a duplicate key fail. Pairs compare the set first, so 210/1104 before 271/1 passes.
TEST(CatalogueTables, SortedByCodeWithoutDuplicates)
{
    auto messages = Catalogue::messages();
    // An empty table would make begin() + 1 run past end(), so the test stops here.
    ASSERT_GT(messages.count, 0u);
    for (const auto *m = messages.begin() + 1; m != messages.end(); ++m)
        EXPECT_LT(std::make_pair(m[-1].set, m[-1].number), std::make_pair(m->set, m->number))
            << "message " << m->set << "/" << m->number;
    auto titles = Catalogue::titles();
    ASSERT_GT(titles.count, 0u);
    for (const auto *t = titles.begin() + 1; t != titles.end(); ++t)
        EXPECT_LT(t[-1].number, t->number) << "title " << t->number;
}

TEST(CatalogueTables, EveryIssuedMessageHasItsArgumentsAndSeverity)
{
    Catalogue c;
    for (const Required &r : kRequiredMessages) {
        // Returns null for an unknown key; the ASSERT below ends the test before a null m is read.
        const Catalogue::Message *m = c.find(r.set, r.number);
        ASSERT_NE(m, nullptr) << "missing message " << r.set << "/" << r.number;
        EXPECT_STREQ(m->args, r.args) << "arguments of " << r.set << "/" << r.number;
        EXPECT_EQ(m->severity, r.severity) << "severity of " << r.set << "/" << r.number;
    }
}

// Together with the test above, this ties the table exactly to the reference list.
TEST(CatalogueTables, HoldsNoMessageNobodyIssues)
{
    std::set<std::pair<int, int>> required;
    for (const Required &r : kRequiredMessages)
        required.insert({r.set, r.number});
    for (const Catalogue::Message &m : Catalogue::messages()) {
        EXPECT_TRUE(required.count({m.set, m.number})) << "stray message " << m.set << "/" << m.number;
    }
    // The set removes repeated keys, so a catalogue holding one key twice fails here even though
    // each of its entries is found in the set.
    EXPECT_EQ(Catalogue::messages().count, required.size());
}

TEST(CatalogueTables, EveryTitleAskedForHasItsArguments)
{
    std::set<int> required;
    for (const RequiredTitle &r : kRequiredTitles) {
        required.insert(r.number);
        // title returns the text only, so the arguments are found below by scanning the titles
        // table.
        ASSERT_NE(Catalogue().title(r.number), nullptr) << "missing title " << r.number;
        for (const Catalogue::Title &t : Catalogue::titles()) {
            if (t.number == r.number) {
                EXPECT_STREQ(t.args, r.args) << "arguments of title " << r.number;
            }
        }
    }
    // No count check as for messages; duplicate title numbers are already ruled out by the sorting
    // test.
    for (const Catalogue::Title &t : Catalogue::titles())
        EXPECT_TRUE(required.count(t.number)) << "stray title " << t.number;
}

// Declared arguments must agree with what the template text actually asks for. Editing a
// conversion in a template therefore means updating its args and the reference lists.
TEST(CatalogueTemplates, ConversionsMatchDeclaredArguments)
{
    for (const Catalogue::Message &m : Catalogue::messages())
        EXPECT_EQ(Catalogue::conversions(m.text), m.args) << "message " << m.set << "/" << m.number;
    for (const Catalogue::Title &t : Catalogue::titles())
        EXPECT_EQ(Catalogue::conversions(t.text), t.args) << "title " << t.number;
}

// The cases fix these rules: %% and plain text give nothing, and flags, width and precision digits
// are skipped. A * adds an i before the conversion's own letter. %c reads an int. A length
// modifier, %n, %p, an unknown letter or a lone trailing % turns the whole result into "?", as "%d
// %q" shows.
TEST(CatalogueTemplates, ConversionParser)
{
    const struct {
        const char *templ;
        const char *letters;
    } cases[] = {
        {"no conversion", ""},     {"100%%", ""},          {"%d of %d", "ii"},
        {"%5.2f%%", "d"},          {"%g", "d"},            {"%-8s|", "s"},
        {"%.*s", "is"},            {"%*d", "ii"},          {"%s then %e", "sd"},
        {"%c", "i"},               {"%n", "?"},            {"%p", "?"},
        {"%ld", "?"},              {"%lf", "?"},           {"ends in %", "?"},
        {"%d %q", "?"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(Catalogue::conversions(k.templ), k.letters) << k.templ;
}

// Messages are single-line sentences ending in a period, except Text words, which never end in
// one. Titles never end in a period.
TEST(CatalogueTemplates, MessagesAreSentencesAndTitlesAreNot)
{
    for (const Catalogue::Message &m : Catalogue::messages()) {
        size_t n = std::strlen(m.text);
        // Guards m.text[n - 1] against an empty text.
        ASSERT_GT(n, 0u);
        EXPECT_EQ(std::strchr(m.text, '\n'), nullptr) << m.set << "/" << m.number;
        if (m.severity == Sev::Text)
            EXPECT_NE(m.text[n - 1], '.') << m.set << "/" << m.number;
        else
            EXPECT_EQ(m.text[n - 1], '.') << m.set << "/" << m.number;
    }
    for (const Catalogue::Title &t : Catalogue::titles())
        EXPECT_NE(t.text[std::strlen(t.text) - 1], '.') << t.number;
}

// The trailing comments give the return code each message goes with; an unchanged code is a note.
TEST(CatalogueSeverity, KnownCodes)
{
    Catalogue c;
    EXPECT_EQ(c.find(344, 54)->severity, Sev::Error);    // SINGULAR=0 stops the run (2000)
    EXPECT_EQ(c.find(344, 56)->severity, Sev::Warning);  // large SINGULAR= (code 4)
    EXPECT_EQ(c.find(344, 50)->severity, Sev::Note);     // N= taken as DIMENS=, code unchanged
    EXPECT_EQ(c.find(344, 59)->severity, Sev::Note);     // code unchanged
    EXPECT_EQ(c.find(344, 70)->severity, Sev::Error);    // 1008
    EXPECT_EQ(c.find(210, 1104)->severity, Sev::Warning);
    EXPECT_STREQ(Catalogue::prefix(Sev::Error), "ERROR: ");
    EXPECT_STREQ(Catalogue::prefix(Sev::Warning), "WARNING: ");
    EXPECT_STREQ(Catalogue::prefix(Sev::Note), "NOTE: ");
    // An empty prefix is why 344/144 formats to the bare word "Row".
    EXPECT_STREQ(Catalogue::prefix(Sev::Text), "");
}

// For non-Text messages, format gives the severity prefix, then "DUALMAP: ", then the filled
// template. Doubles appear in a shortest form: 10.0 prints as 10, 0.001 as 0.001, and the large
// value below with six significant digits.
TEST(CatalogueFormat, ExactLines)
{
    Catalogue c;
    EXPECT_EQ(line(c, 344, 50, 3, 3), "NOTE: DUALMAP: N=3 is taken as DIMENS=3.");
    EXPECT_EQ(line(c, 344, 7, 2, 3, 2),
              "ERROR: DUALMAP: DIMENS=2 is too large for a table of 3 active rows and 2 active "
              "columns: it must be less than both.");
    EXPECT_EQ(line(c, 344, 56, 0.001),
              "WARNING: DUALMAP: SINGULAR=0.001 is larger than 1E-4; small principal inertias "
              "may be taken as zero.");
    EXPECT_EQ(line(c, 344, 35, "DA", "DA"),
              "WARNING: DUALMAP: ROW=DA with COLUMN=DA is not a consistent pair of scalings; "
              "row and column points cannot be compared in one display.");
    EXPECT_EQ(line(c, 344, 44, 10.0, 9.0, 3),
              "ERROR: DUALMAP: The input is not a Burt table: every diagonal block must sum to "
              "the number of cases, 10 (the table total divided by 9, the square of NVARS=3), "
              "and one does not.");
    EXPECT_EQ(line(c, 344, 11, 1, 2, 2, 2),
              "WARNING: DUALMAP: Only 1 of the 2 dimensions requested have a nonzero principal "
              "inertia; dimensions 2 to 2 are zero.");
    EXPECT_EQ(line(c, 344, 36, 12),
              "WARNING: DUALMAP: Observations dropped because a TABLES variable has a missing "
              "value: 12.");
    EXPECT_EQ(line(c, 344, 6, 2.6196213420787266e101),
              "ERROR: DUALMAP: The table holds a value larger than 2.61962e+101 in absolute "
              "value; it cannot be analysed.");
    EXPECT_EQ(line(c, 344, 54), "ERROR: DUALMAP: SINGULAR=0 is not allowed; give a small positive tolerance.");
    EXPECT_EQ(line(c, 344, 144), "Row");
}

// A missing key makes find return null, but format still produces a warning that names the set and
// number. Any arguments passed are not printed.
TEST(CatalogueFormat, UnknownMessageNamesSetAndNumber)
{
    Catalogue c;
    EXPECT_EQ(c.find(344, 999), nullptr);
    EXPECT_EQ(c.find(345, 1), nullptr);
    EXPECT_EQ(line(c, 344, 999, 1, 2),
              "WARNING: DUALMAP: Message 999 of set 344 has no text in the message catalogue.");
    EXPECT_EQ(line(c, 0, 0),
              "WARNING: DUALMAP: Message 0 of set 0 has no text in the message catalogue.");
}

// Unknown titles behave differently: format_title gives "Text n" while title gives null.
TEST(CatalogueFormat, TitlesWithArguments)
{
    Catalogue c;
    // The bar heading: tick k (k s percent) ends at column 5k, where the
    // bar of 5k asterisks ends.
    std::string bar = title(c, 104, 14, 28, 42, 56, 70);
    // Each of the five fields is 5 characters wide with the % last. For k = 2, "  28%" fills
    // bar[5..9], so the % is at index 9 = 5k - 1.
    EXPECT_EQ(bar, "  14%  28%  42%  56%  70%");
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(bar[5 * k - 1], '%') << k;
    EXPECT_EQ(title(c, 104, 1, 2, 3, 4, 5), "   1%   2%   3%   4%   5%");
    EXPECT_EQ(title(c, 141, 2), "Dim2");
    // The percentage is rounded to two decimals: 71.428571 prints as 71.43.
    EXPECT_EQ(title(c, 417, 1, 71.428571), "Dimension 1 (71.43%)");
    EXPECT_EQ(title(c, 420, 2, 1), "Dimension 2 versus Dimension 1");
    // Names come as length and text: blank-padded texts are cut by the length.
    EXPECT_EQ(title(c, 426, 4, "Hair    ", 3, "Eye     "), "Points of Hair (Rows) and Eye (Columns)");
    EXPECT_EQ(title(c, 427, 4, "Hair", 3, "Eye", 3, 1),
              "Hair (Rows) and Eye (Columns): Dimension 3 versus Dimension 1");
    EXPECT_EQ(title(c, 999), "Text 999");
    EXPECT_EQ(c.title(999), nullptr);
    // 103 is absent even though 102 and 104 exist; numbers are not contiguous.
    EXPECT_EQ(c.title(103), nullptr);
}

// text looks up set 0 in the titles and any other set in the messages, returning null when nothing
// is there.
TEST(CatalogueFormat, TextAnswersTitlesAndMessageTexts)
{
    Catalogue c;
    EXPECT_STREQ(c.text(0, 100), c.title(100));
    EXPECT_STREQ(c.text(271, 6), c.find(271, 6)->text);
    EXPECT_EQ(c.text(271, 2), nullptr);
    EXPECT_EQ(c.text(0, 999), nullptr);
}

TEST(CatalogueWords, RowPrefixAndMarginLabel)
{
    Catalogue c;
    // Generated row labels are the prefix and the number; the plot drops
    // their first 3 characters to show the number alone.
    EXPECT_EQ(std::strlen(c.find(344, 144)->text), 3u);
    EXPECT_LE(std::strlen(c.find(344, 140)->text), 8u);
}

}  // namespace
