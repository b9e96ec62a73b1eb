// The message and text catalogues: every user-visible word the procedure
// shows through the host, in two tables sorted by code.
//
// Severity follows what the procedure does after the message: a message that
// stops the run or abandons the BY group (codes 108, 1008 and above) is an
// error, one that raises the return code to 4 is a warning, one that leaves
// the code alone is a note. The argument letters of each entry are the
// contract with the module's call; the tests parse every template against
// them.
#include "host/catalogue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace host {

namespace {

using Message = Catalogue::Message;
using Title = Catalogue::Title;
// One-letter aliases keep each table entry short enough to read on a line; the letter in an
// entry's third field sets the prefix that format puts in front of its text.
constexpr Catalogue::Severity E = Catalogue::Severity::Error;
constexpr Catalogue::Severity W = Catalogue::Severity::Warning;
constexpr Catalogue::Severity N = Catalogue::Severity::Note;
// Text entries, such as 344/108, 140 and 144 in the message table, are labels rather than
// messages: format returns them bare, with neither a severity prefix nor the procedure name.
constexpr Catalogue::Severity T = Catalogue::Severity::Text;

// Message sets: 129 parser binding, 210 the host's common set (plots and
// matrix store), 271 eigen solver notes, 344 the procedure's own.
const Message kMessages[] = {
    {129, 54, E, "",
     "The host's statement parsing routines could not be bound; the statements cannot be read."},

    {210, 52, E, "", "Positioning, reading or writing the matrix store's utility file failed."},
    {210, 53, E, "",
     "Matrices kept on the utility file can no longer be used; the procedure stops."},
    {210, 54, E, "",
     "The matrix store stopped the procedure after the errors reported above."},
    {210, 55, N, "",
     "Memory is short: matrices are being moved to the utility file, which slows the analysis."},
    {210, 62, E, "", "A matrix would need more than 2147483647 bytes, the matrix store's limit."},
    {210, 1100, N, "", "PLOTS=NONE overrides the other PLOTS options; no plots are produced."},
    {210, 1102, N, "", "PLOTS is ignored because NOPRINT suppresses all printed output."},
    {210, 1104, W, "",
     "PLOTS was requested but graphics output is not enabled; no plots are produced."},

    {271, 1, N, "",
     "The QL iteration did not converge; the eigenvalues were computed by bisection instead."},
    {271, 4, N, "",
     "Inverse iteration converged slowly for some eigenvectors; they were accepted after "
     "more than 3 iterations."},
    {271, 5, N, "",
     "Inverse iteration converged poorly for some eigenvectors; they were accepted after "
     "10 iterations and may be inaccurate."},
    {271, 6, E, "",
     "Inverse iteration did not converge for some eigenvectors; the eigen decomposition failed."},
    {271, 100, N, "",
     "Inverse iteration did not converge at first; the eigenvectors were computed again with "
     "the eigenvalues near zero set to zero."},

    {344, 1, E, "",
     "Fewer than 2 active rows (or complete observations) remain; the table cannot be analysed."},
    {344, 2, E, "", "Fewer than 2 active columns remain; the table cannot be analysed."},
    {344, 3, W, "i", "Observations dropped because their weight is negative: %d."},
    {344, 4, W, "i", "Supplementary rows dropped because all their counts are zero: %d."},
    {344, 5, W, "i", "Supplementary columns dropped because all their counts are zero: %d."},
    {344, 6, E, "d",
     "The table holds a value larger than %g in absolute value; it cannot be analysed."},
    {344, 7, E, "iii",
     "DIMENS=%d is too large for a table of %d active rows and %d active columns: it must be "
     "less than both."},
    {344, 8, W, "i", "Observations dropped because their weight is missing: %d."},
    {344, 9, W, "i", "Observations dropped because their weight is zero: %d."},
    {344, 10, E, "",
     "The FREQOUT records do not form a complete table: each row level must appear with every "
     "column level once, row level by row level, with the column levels in the same order."},
    {344, 11, W, "iiii",
     "Only %d of the %d dimensions requested have a nonzero principal inertia; dimensions %d "
     "to %d are zero."},
    {344, 12, W, "i", "Rows removed from the table because all their counts are zero: %d."},
    {344, 13, E, "s",
     "COLUMN=%s cannot be used with supplementary variables in a multiple analysis."},
    {344, 14, W, "i", "Columns removed from the table because all their counts are zero: %d."},
    {344, 15, E, "",
     "The rows and columns are independent (the square root of the total inertia is not "
     "above SINGULAR=); there is no association to analyse."},
    {344, 16, E, "",
     "The matrix store could not be started: memory or the utility file is not available."},
    {344, 17, E, "", "PROFILE= cannot be combined with ROW= or COLUMN=."},
    {344, 18, E, "", "Exactly one of the VAR and TABLES statements must be given."},
    {344, 19, W, "s",
     "COLUMN=%s does not give the principal coordinates (DBD) usual in a multiple analysis."},
    {344, 20, E, "", "The ID statement can be used only with the VAR statement."},
    {344, 21, E, "", "Options that select printed tables cannot be used with NOPRINT."},
    {344, 22, E, "", "The MISSING option can be used only with the TABLES statement."},
    {344, 23, E, "", "The FREQOUT option can be used only with the TABLES statement."},
    {344, 24, E, "", "The CROSS= option can be used only with the TABLES statement."},
    {344, 25, E, "",
     "With FREQOUT the TABLES statement must give exactly one row variable and one column "
     "variable."},
    {344, 26, E, "", "FREQOUT needs a WEIGHT statement that names the variable of cell counts."},
    {344, 27, E, "d",
     "The input value %g is too large in absolute value; the table cannot be analysed."},
    {344, 28, E, "",
     "No principal inertia is above the SINGULAR= tolerance: the table has no inertia to "
     "decompose."},
    {344, 29, E, "", "Supplementary row variables cannot be crossed (CROSS=ROW or CROSS=BOTH)."},
    {344, 30, E, "",
     "Supplementary column variables cannot be crossed (CROSS=COLUMN or CROSS=BOTH)."},
    {344, 31, E, "",
     "A multiple analysis needs a square, symmetric table: the same variables on rows and "
     "columns, or a symmetric Burt table as input."},
    {344, 33, W, "i",
     "Observations dropped in all because of missing, zero or negative weights: %d."},
    {344, 34, E, "",
     "Too many variables or dimensions: the procedure's limit of 2147483646 is exceeded."},
    {344, 35, W, "ss",
     "ROW=%s with COLUMN=%s is not a consistent pair of scalings; row and column points cannot "
     "be compared in one display."},
    {344, 36, W, "i",
     "Observations dropped because a TABLES variable has a missing value: %d."},
    {344, 37, E, "",
     "A multiple analysis of a Burt table (VAR statement with MCA) needs the NVARS= option."},
    {344, 38, E, "", "NVARS= can be used only with MCA and the VAR statement."},
    {344, 39, E, "", "Every SUPPLEMENTARY variable must also be listed in the VAR statement."},
    {344, 40, E, "", "Every SUPPLEMENTARY variable must also be listed in the TABLES statement."},
    {344, 41, E, "",
     "The WEIGHT statement cannot be used with a Burt table as input (VAR statement with MCA)."},
    {344, 42, E, "", "The Burt table holds missing or negative values."},
    {344, 43, E, "ii", "NVARS=%d is more than the number of VAR variables, %d."},
    {344, 44, E, "ddi",
     "The input is not a Burt table: every diagonal block must sum to the number of cases, %g "
     "(the table total divided by %g, the square of NVARS=%d), and one does not."},
    {344, 45, W, "",
     "The Burt table is not coded disjunctively (a diagonal block has nonzero cells off its "
     "diagonal); supplementary categories get no quality or squared cosines."},
    {344, 46, E, "",
     "The ID statement cannot be used with a Burt table as input (VAR statement with MCA)."},
    {344, 47, E, "s",
     "The input data set has TYPE=%s; a data set of this statistical type cannot be analysed."},
    {344, 48, W, "s", "The input data set type %s is unknown; it is read as ordinary data."},
    {344, 49, E, "", "FREQOUT cannot be used with MCA."},
    {344, 50, N, "ii", "N=%d is taken as DIMENS=%d."},
    {344, 51, W, "s",
     "The row statistics (quality, contributions, squared cosines, best dimensions) refer to "
     "the principal coordinates ROW=DAD, not to ROW=%s."},
    {344, 52, W, "s",
     "The column statistics (quality, contributions, squared cosines, best dimensions) refer "
     "to the principal coordinates COLUMN=DBD, not to COLUMN=%s."},
    {344, 53, W, "",
     "PROFILE= has no row profiles to act on in a multiple analysis; use COLUMN= to choose the "
     "scaling of the categories."},
    {344, 54, E, "", "SINGULAR=0 is not allowed; give a small positive tolerance."},
    {344, 55, W, "d",
     "SINGULAR=%g is below the machine precision; near-zero inertias may not be recognised."},
    {344, 56, W, "d",
     "SINGULAR=%g is larger than 1E-4; small principal inertias may be taken as zero."},
    {344, 57, E, "",
     "The columns of one variable of the Burt table are partly supplementary: all columns of a "
     "variable must be supplementary or none."},
    {344, 58, W, "",
     "The row and column variables are the same; the table crosses them with one another "
     "(use MCA for a multiple analysis)."},
    {344, 59, N, "",
     "The table stacks several variables or is a Burt table: its chi-square, expected values, "
     "deviations and unadjusted inertias describe the table but do not test independence."},
    {344, 60, E, "", "CROSS= cannot be used with MCA."},
    {344, 61, E, "", "MCA needs at least 2 TABLES variables."},
    {344, 62, W, "",
     "Tied contributions: the best dimensions of some rows are not uniquely determined."},
    {344, 63, W, "",
     "Tied contributions: the best dimensions of some columns are not uniquely determined."},
    {344, 64, W, "",
     "Two of the leading principal inertias are equal within SINGULAR=; the directions of "
     "their axes are not unique."},
    {344, 65, E, "", "SINGULAR=1 is not allowed: every principal inertia would be taken as zero."},
    {344, 66, E, "", "A variable is listed more than once in the SUPPLEMENTARY statement."},
    {344, 67, E, "", "A variable is listed more than once in the VAR statement."},
    {344, 68, E, "", "A variable is listed more than once among the TABLES row variables."},
    {344, 69, E, "", "A variable is listed more than once among the TABLES column variables."},
    {344, 70, E, "",
     "The table would have 2147483647 or more rows, columns or categories; the procedure "
     "stops."},
    {344, 71, W, "",
     "ROW= has no effect in a multiple analysis: only the category points are reported."},
    {344, 72, W, "",
     "The TABLES statement gives one variable and no column variables; the variable is crossed "
     "with itself."},
    {344, 73, W, "",
     "BINARY is cancelled: it needs a single list of TABLES variables and cannot be combined "
     "with MCA."},
    {344, 74, N, "",
     "GREENACRE and BENZECRI apply only to a multiple analysis (MCA); they are ignored."},
    {344, 90, N, "si",
     "Observations without a value of the supplementary variable %s: %d; they stay in the "
     "active table and are left out of that variable's levels."},
    {344, 91, N, "iii",
     "DIMENS= was not given: %d dimension is kept, as many as a table of %d active rows and %d "
     "active columns allows."},
    {344, 93, N, "ss", "The row labelled %s is left out of the table: its count of %s is missing."},
    {344, 94, N, "ssd", "The row labelled %s is left out of the table: its count of %s is %g, below zero."},
    {344, 95, N, "i", "Further rows left out of the table for a missing or negative count: %d."},
    {344, 96, W, "sii",
     "Variable %s has %d levels among %d observations: an identifier used as a category gives a table "
     "of one observation per level, which says little."},
    {344, 108, T, "", "Dual scaling of categorical data"},
    {344, 140, T, "", "Sum"},
    {344, 144, T, "", "Row"},
};

// The text catalogue (set 0): titles, headers and plot labels.
const Title kTitles[] = {
    {100, "", "The DUALMAP Procedure"},
    {101, "", "Inertia and Chi-Square Decomposition"},
    {102, "", "Total Inertia, Chi-Square and Degrees of Freedom"},
    {104, "iiiii", "%4d%%%4d%%%4d%%%4d%%%4d%%"},
    {107, "", "Adjusted Inertias after Greenacre"},
    {108, "", "Adjusted Inertias after Benzecri"},
    {141, "i", "Dim%d"},
    {147, "", "Row Points"},
    {148, "", "Column Points"},
    {208, "", "Binary Table"},
    {209, "", "Burt Table"},
    {210, "", "Contingency Table"},
    {211, "", "Supplementary Rows"},
    {212, "", "Supplementary Columns"},
    {213, "", "Expected Values"},
    {214, "", "Observed Minus Expected Values"},
    {215, "", "Contributions to the Total Chi-Square"},
    {216, "", "Row Profiles"},
    {217, "", "Supplementary Row Profiles"},
    {218, "", "Column Profiles"},
    {219, "", "Supplementary Column Profiles"},
    {220, "", "Coordinates of the Configuration Plot"},
    {308, "", "Binary Table in Percent of the Total"},
    {309, "", "Burt Table in Percent of the Total"},
    {310, "", "Contingency Table in Percent of the Total"},
    {311, "", "Supplementary Rows in Percent of the Total"},
    {312, "", "Supplementary Columns in Percent of the Total"},
    {313, "", "Expected Values in Percent of the Total"},
    {314, "", "Observed Minus Expected Values in Percent of the Total"},
    {315, "", "Contributions to the Total Chi-Square in Percent"},
    {316, "", "Row Profiles in Percent"},
    {317, "", "Supplementary Row Profiles in Percent"},
    {318, "", "Column Profiles in Percent"},
    {319, "", "Supplementary Column Profiles in Percent"},
    {401, "", "Summary Statistics for the Row Points"},
    {402, "", "Summary Statistics for the Column Points"},
    {403, "", "Row Coordinates"},
    {404, "", "Supplementary Row Coordinates"},
    {405, "", "Partial Contributions to Inertia for the Row Points"},
    {406, "", "Squared Cosines for the Row Points"},
    {407, "", "Squared Cosines for the Supplementary Row Points"},
    {408, "", "Column Coordinates"},
    {409, "", "Supplementary Column Coordinates"},
    {410, "", "Partial Contributions to Inertia for the Column Points"},
    {411, "", "Squared Cosines for the Column Points"},
    {412, "", "Squared Cosines for the Supplementary Column Points"},
    {413, "", "Best Dimensions for the Row Points"},
    {414, "", "Best Dimensions for the Column Points"},
    {415, "", "Quality of Representation for the Supplementary Row Points"},
    {416, "", "Quality of Representation for the Supplementary Column Points"},
    {417, "id", "Dimension %d (%.2f%%)"},
    {420, "ii", "Dimension %d versus Dimension %d"},
    {421, "", "Configuration Plot"},
    {422, "ii", "Row and Column Points: Dimension %d versus Dimension %d"},
    {423, "ii", "Category Points: Dimension %d versus Dimension %d"},
    {424, "", "Row and Column Points"},
    {425, "", "Category Points"},
    {426, "isis", "Points of %.*s (Rows) and %.*s (Columns)"},
    {427, "isisii", "%.*s (Rows) and %.*s (Columns): Dimension %d versus Dimension %d"},
    {428, "i", "Dimension %d"},
    {429, "i", "Row and Column Points: Dimension %d"},
    {430, "i", "Category Points: Dimension %d"},
    {431, "isisi", "%.*s (Rows) and %.*s (Columns): Dimension %d"},
};

// Put between the severity prefix and the message text, so that an error reads "ERROR: DUALMAP:
// ..."; Text entries and titles never get it.
constexpr const char *kProcedure = "DUALMAP: ";

// printf into a string; the template was checked against its arguments.
std::string vprint(const char *templ, va_list args)
{
    // The first vsnprintf consumes the argument list, so it measures with a copy and leaves args
    // intact for the second call; reusing args twice without va_copy is undefined behaviour. The
    // caller still owns args and must end it.
    va_list copy;
    va_copy(copy, args);
    // With a null buffer and size zero, vsnprintf only returns the length the output needs, not
    // counting the NUL; for example "Dim%d" with 3 gives 4.
    int n = std::vsnprintf(nullptr, 0, templ, copy);
    va_end(copy);
    // A negative count (an encoding error) and an empty result both come back as an empty string
    // rather than as a zero-sized buffer.
    if (n <= 0)
        return std::string();
    // One byte more for the NUL that vsnprintf always writes; the string takes only the n
    // characters, so that NUL is not part of it.
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), templ, args);
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace

// The count is taken from the array's size at compile time, so adding an entry needs no other
// change; but find searches by bisection, so the entry must go in its place in ascending (set,
// number) order, or it and its neighbours may not be found.
Catalogue::Table<Catalogue::Message> Catalogue::messages()
{
    return {kMessages, sizeof kMessages / sizeof kMessages[0]};
}

// The same holds for the titles: they must stay in ascending order of number for title to find
// them.
Catalogue::Table<Catalogue::Title> Catalogue::titles()
{
    return {kTitles, sizeof kTitles / sizeof kTitles[0]};
}

// Gets the first entry not below (set, number) by binary search and accepts it only on an exact
// match. For example, find(344, 32) lands on {344, 33}, whose number differs, so the result is
// nullptr.
const Catalogue::Message *Catalogue::find(int set, int number) const
{
    auto table = messages();
    auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(set, number),
                               [](const Message &m, const std::pair<int, int> &key) {
                                   // Pairs compare set first and number second, which is the order
                                   // in which kMessages is listed.
                                   return std::make_pair(m.set, m.number) < key;
                               });
    // lower_bound stops at the next larger key or at the end when the code is absent; both cases
    // mean no entry.
    if (it == table.end() || it->set != set || it->number != number)
        return nullptr;
    return it;
}

// Searches by bisection on the title number alone; title(103) lands on 104 and so returns nullptr.
const char *Catalogue::title(int number) const
{
    auto table = titles();
    auto it = std::lower_bound(table.begin(), table.end(), number,
                               [](const Title &t, int key) { return t.number < key; });
    if (it == table.end() || it->number != number)
        return nullptr;
    return it->text;
}

// Returns the raw template, with its conversions unfilled and no prefix; set 0 is the title
// catalogue and any other set is the message catalogue. It is nullptr when the code has no entry.
const char *Catalogue::text(int set, int number) const
{
    if (set == 0)
        return title(number);
    const Message *m = find(set, number);
    return m ? m->text : nullptr;
}

// Text maps to an empty prefix; the break also lets any value outside the enumeration fall through
// to the empty string instead of leaving the function without a result.
const char *Catalogue::prefix(Severity severity)
{
    switch (severity) {
    case Severity::Error:
        return "ERROR: ";
    case Severity::Warning:
        return "WARNING: ";
    case Severity::Note:
        return "NOTE: ";
    case Severity::Text:
        break;
    }
    return "";
}

// A code with no entry still yields a line, a warning naming it (for example "WARNING: DUALMAP:
// Message 32 of set 344 has no text in the message catalogue."), so a missing entry shows in the
// log instead of vanishing.
std::string Catalogue::format(int set, int number, va_list args) const
{
    const Message *m = find(set, number);
    if (!m)
        return std::string(prefix(Severity::Warning)) + kProcedure + "Message " +
               std::to_string(number) + " of set " + std::to_string(set) +
               " has no text in the message catalogue.";
    // For Text entries, 344/108 comes back as just "Dual scaling of categorical data"; any other
    // entry gets prefix plus procedure name, as in "ERROR: DUALMAP: Fewer than 2 active columns
    // remain; ...".
    if (m->severity == Severity::Text)
        return vprint(m->text, args);
    return std::string(prefix(m->severity)) + kProcedure + vprint(m->text, args);
}

// A number with no title gives "Text N" instead of nothing. Title 141 with 2 gives "Dim2", and
// title 104 turns each of its five ints through "%4d%%", so 12 becomes "  12%".
std::string Catalogue::format_title(int number, va_list args) const
{
    const char *templ = title(number);
    if (!templ)
        return "Text " + std::to_string(number);
    return vprint(templ, args);
}

// Derives the argument letters a template consumes, in order: 'i' for int, 'd' for double, 's' for
// string. These can be compared with an entry's letter field. Title 426, "%.*s ... %.*s", yields
// "isis", because each precision star adds an 'i' before its 's'.
std::string Catalogue::conversions(const char *templ)
{
    std::string letters;
    for (const char *p = templ; *p; ++p) {
        if (*p != '%')
            continue;
        // Steps onto the character after '%'; a doubled "%%" prints one percent sign and consumes
        // no argument, so title 104 yields only its five 'i's.
        ++p;
        if (*p == '%')
            continue;
        // Flags take no argument and are skipped.
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        // A '*' width is read from an int argument that comes before the value itself, hence an
        // extra 'i'.
        if (*p == '*') {
            letters += 'i';
            ++p;
        } else {
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // A precision works the same way: '.*' adds an 'i', while digits such as the ".2" of title
        // 417's "%.2f" are skipped, leaving 'd' for the value.
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                letters += 'i';
                ++p;
            } else {
                while (*p >= '0' && *p <= '9')
                    ++p;
            }
        }
        // %c also takes an int through the variable arguments, and float conversions take a
        // double. Anything else, including length modifiers such as the 'l' of "%ld", makes the
        // whole result "?", which no letter field equals. That early return also keeps a '%' at
        // the very end from walking past the terminator.
        if (*p && std::strchr("diouxXc", *p))
            letters += 'i';
        else if (*p && std::strchr("eEfFgGaA", *p))
            letters += 'd';
        else if (*p == 's')
            letters += 's';
        else
            return "?";  // %n, %p, length modifiers, a lone '%' at the end
    }
    // A template with no conversions gives an empty string, which is the letter field of the
    // entries that take no arguments.
    return letters;
}

}  // namespace host
