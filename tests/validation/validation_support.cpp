// Validation support: reading the stored reference values and comparing
// delivered tables with them (see validation_support.h).
#include "tests/validation/validation_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>

namespace valid {

namespace {

// Builds the directory path under the source tree's tests/validation folder. The trailing slash
// lets callers append a file name directly.
std::string folder(const std::string &sub)
{
    return std::string(DUALMAP_SOURCE_DIR) + "/tests/validation/" + sub + "/";
}

// Strips only spaces, not tabs. For example "  SM " becomes "SM", and an all-blank or empty string
// becomes "".
std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// The point label of each row: the last label column, without blanks.
std::vector<std::string> row_labels(const host::output::Table &t)
{
    // Keeps the index of the last column marked as a label, or -1 when there is none. With -1,
    // every row gets an empty label, so matching by label can only succeed against empty reference
    // labels.
    int col = -1;
    for (size_t j = 0; j < t.columns.size(); ++j)
        if (t.columns[j].is_label)
            col = static_cast<int>(j);
    std::vector<std::string> out;
    for (const auto &row : t.rows)
        out.push_back(col < 0 ? "" : trim(row[static_cast<size_t>(col)].text));
    return out;
}

// Positions of the Dim1..Dimm columns, in dimension order.
std::vector<size_t> dim_columns(const host::output::Table &t)
{
    std::vector<size_t> out;
    // Looks up Dim1, Dim2 and so on by name and stops at the first k with no column. If a table
    // had Dim1, Dim2 and Dim4, only two positions would come back. The result follows k, not the
    // order of the columns.
    for (size_t k = 1;; ++k) {
        bool found = false;
        for (size_t j = 0; j < t.columns.size(); ++j)
            if (t.columns[j].name == "Dim" + std::to_string(k)) {
                out.push_back(j);
                found = true;
                break;
            }
        if (!found)
            return out;
    }
}

int column_index(const host::output::Table &t, const std::string &name)
{
    for (size_t j = 0; j < t.columns.size(); ++j)
        if (t.columns[j].name == name)
            return static_cast<int>(j);
    return -1;
}

bool is_total_row(const host::output::Table &t, const std::vector<host::output::Cell> &row)
{
    // A row counts as a total when any control column holds non-blank text. The loop stops at the
    // shorter of the column list and the row.
    for (size_t j = 0; j < t.columns.size() && j < row.size(); ++j)
        if (t.columns[j].is_control && !trim(row[j].text).empty())
            return true;
    return false;
}

// For each point of want, the row of t holding it; empty (with a test
// failure) when the points cannot be matched.
std::vector<size_t> match_points(const host::output::Table &t, const Quantity &want,
                                 LabelStyle style)
{
    std::vector<std::string> got = row_labels(t);
    // Point counts must agree before any matching, because matching by position indexes got with
    // the reference's positions.
    if (got.size() != want.labels.size()) {
        ADD_FAILURE() << t.name << ": " << got.size() << " points, the reference has "
                      << want.labels.size();
        return {};
    }
    // When all labels are unique, each point is found by label. When any label repeats, points are
    // taken by position and the labels must agree there.
    std::set<std::string> distinct(got.begin(), got.end());
    // RowsNamed is settled per table here. A table whose name starts with "Row" keeps the full
    // label (Same), and any other table uses the level alone. For example, "RowCoors" gives Same
    // and "ColCoors" gives Level.
    if (style == LabelStyle::RowsNamed)
        style = t.name.rfind("Row", 0) == 0 ? LabelStyle::Same : LabelStyle::Level;
    std::vector<size_t> rows;
    for (size_t i = 0; i < want.labels.size(); ++i) {
        std::string label = dualmap_label(want.labels[i], style);
        size_t r = i;
        // In label mode, r stays at got.size() when no row carries the label, and that triggers
        // the failure below.
        if (distinct.size() == got.size()) {
            r = got.size();
            for (size_t g = 0; g < got.size(); ++g)
                if (got[g] == label)
                    r = g;
        }
        // Catches both an unmatched label and, in positional mode, a row whose label differs from
        // the reference's label at that position.
        if (r >= got.size() || got[r] != label) {
            ADD_FAILURE() << t.name << ": no point labelled '" << label << "' in its place ("
                          << want.labels[i] << "; found '" << got[i] << "')";
            return {};
        }
        rows.push_back(r);
    }
    return rows;
}

}  // namespace

bool close(double got, double want)
{
    // Combines a relative bound with an absolute floor. For want=2.0 the tolerance is 2e-8 +
    // 1e-11. For want=0 only 1e-11 remains.
    return std::fabs(got - want) <= 1e-8 * std::fabs(want) + 1e-11;
}

Reference load_reference(const std::string &name)
{
    Reference ref;
    std::ifstream in(folder("reference") + name);
    if (!in) {
        ADD_FAILURE() << "missing reference file " << name;
        return ref;
    }
    std::string line;
    // The first line must be exactly this header. Any other header empties the whole reference, so
    // the calling test stops at its empty check.
    std::getline(in, line);
    if (line != "key,label,dim,value") {
        ADD_FAILURE() << name << ": unexpected header '" << line << "'";
        return {};
    }
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        std::string key, label, dim, value;
        // The last field is read up to the end of the line, so only the first three commas split
        // the line.
        if (!std::getline(ss, key, ',') || !std::getline(ss, label, ',') ||
            !std::getline(ss, dim, ',') || !std::getline(ss, value)) {
            ADD_FAILURE() << name << ": malformed line '" << line << "'";
            return {};
        }
        // The quantity is created on first use of its key. Lines for one key may therefore be
        // interleaved with lines for other keys.
        Quantity &q = ref[key];
        // Dimensions are 1-based in the file and 0-based in values.
        size_t k = std::stoul(dim) - 1;
        // A dimension-1 line always starts a new point, so repeated labels give separate points. A
        // later dimension attaches to the first point with this label that holds exactly k values.
        // For example, "SM,1" then "SM,2" builds one point with two values.
        size_t point = q.labels.size();
        if (k > 0)
            for (size_t i = 0; i < q.labels.size(); ++i)
                if (q.labels[i] == label && q.values[i].size() == k) {
                    point = i;
                    break;
                }
        if (point == q.labels.size()) {
            q.labels.push_back(label);
            q.values.emplace_back();
        }
        // A dimension line with no point waiting for it lands on a fresh point with 0 values. This
        // fails unless k is 0, as when "SM,2" comes before "SM,1".
        if (q.values[point].size() != k) {
            ADD_FAILURE() << name << ": dimensions out of order at '" << line << "'";
            return {};
        }
        q.values[point].push_back(std::stod(value));
    }
    return ref;
}

std::string data_file(const std::string &name)
{
    // Read in binary mode and copied whole through the stream buffer, so the bytes reach the work
    // file unchanged.
    std::ifstream in(folder("data") + name, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "missing data file " << name;
        return "";
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string dualmap_label(const std::string &label, LabelStyle style)
{
    // Only the last colon counts. "A:B:1" gives level "1" in Level style and "A:B1" in Joined
    // style.
    size_t colon = label.rfind(':');
    switch (style) {
    case LabelStyle::Same:
        return label;
    case LabelStyle::Joined:
        if (colon == std::string::npos)
            return label;
        return label.substr(0, colon) + label.substr(colon + 1);
    case LabelStyle::Level:
    // Called directly, RowsNamed behaves like Level. match_points has already replaced it with
    // Same or Level for each table.
    case LabelStyle::RowsNamed:
        break;
    }
    std::string level = colon == std::string::npos ? label : label.substr(colon + 1);
    std::string out;
    // Each '*' gets a blank on both sides, so "1*2" becomes "1 * 2".
    for (char c : level)
        out += c == '*' ? std::string(" * ") : std::string(1, c);
    return out;
}

bool axis_signs(const host::output::Table &t, const Quantity &want, LabelStyle style,
                std::vector<double> *signs)
{
    std::vector<size_t> rows = match_points(t, want, style);
    std::vector<size_t> dims = dim_columns(t);
    if (rows.empty())
        return false;
    if (dims.size() != want.dims()) {
        ADD_FAILURE() << t.name << ": " << dims.size() << " dimensions, the reference has "
                      << want.dims();
        return false;
    }
    signs->assign(dims.size(), 1.0);
    for (size_t k = 0; k < dims.size(); ++k) {
        // The sign is decided at the reference point of largest magnitude in dimension k, away
        // from values near zero where the sign is uncertain. Ties keep the earliest point. For
        // reference values 0.1, -0.5 and 0.3, big is 1; if the table holds +0.5 there, the sign is
        // -1. A table value of exactly 0 counts as non-negative.
        size_t big = 0;
        for (size_t i = 0; i < want.values.size(); ++i)
            if (std::fabs(want.values[i][k]) > std::fabs(want.values[big][k]))
                big = i;
        double got = t.rows[rows[big]][dims[k]].number;
        (*signs)[k] = (got < 0) == (want.values[big][k] < 0) ? 1.0 : -1.0;
    }
    return true;
}

void compare_coords(const host::output::Table &t, const Quantity &want, LabelStyle style,
                    const std::vector<double> &signs)
{
    std::vector<size_t> rows = match_points(t, want, style);
    std::vector<size_t> dims = dim_columns(t);
    if (rows.empty())
        return;
    // A sign vector of the wrong length is reported here as a dimension mismatch.
    if (dims.size() != want.dims() || signs.size() != dims.size()) {
        ADD_FAILURE() << t.name << ": " << dims.size() << " dimensions, the reference has "
                      << want.dims();
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t k = 0; k < dims.size(); ++k) {
            double got = signs[k] * t.rows[rows[i]][dims[k]].number;
            EXPECT_TRUE(close(got, want.values[i][k]))
                << t.name << " " << want.labels[i] << " Dim" << k + 1 << ": got "
                << std::setprecision(17) << got << ", reference " << want.values[i][k];
        }
}

void compare_point_column(const host::output::Table &t, const std::string &column,
                          const Quantity &want, LabelStyle style)
{
    int j = column_index(t, column);
    if (j < 0) {
        ADD_FAILURE() << t.name << ": no column " << column;
        return;
    }
    // Only one value per point can be compared against a single column.
    if (want.dims() != 1) {
        ADD_FAILURE() << t.name << "." << column << ": the reference has " << want.dims()
                      << " values per point";
        return;
    }
    // When matching fails, rows is empty and nothing more is reported beyond match_points' own
    // failure.
    std::vector<size_t> rows = match_points(t, want, style);
    for (size_t i = 0; i < rows.size(); ++i) {
        double got = t.rows[rows[i]][static_cast<size_t>(j)].number;
        EXPECT_TRUE(close(got, want.values[i][0]))
            << t.name << "." << column << " " << want.labels[i] << ": got " << std::setprecision(17)
            << got << ", reference " << want.values[i][0];
    }
}

void compare_dimension_values(const host::output::Table &t, const std::string &column,
                              const Quantity &want)
{
    int j = column_index(t, column);
    if (j < 0) {
        ADD_FAILURE() << t.name << ": no column " << column;
        return;
    }
    std::vector<double> got;
    // Total rows are skipped so that the remaining rows line up with dimension index k.
    for (const auto &row : t.rows)
        if (!is_total_row(t, row))
            got.push_back(row[static_cast<size_t>(j)].number);
    // Per-dimension values load as one point with an empty label whose values run over the
    // dimensions. values[0][k] is therefore dimension k+1. at() throws on an empty quantity.
    const std::vector<double> &ref = want.values.at(0);
    // ASSERT_EQ returns from this function on a mismatch, which keeps got[k] in range below.
    ASSERT_EQ(got.size(), ref.size()) << t.name << "." << column << ": dimension rows";
    for (size_t k = 0; k < ref.size(); ++k)
        EXPECT_TRUE(close(got[k], ref[k])) << t.name << "." << column << " dimension " << k + 1
                                           << ": got " << std::setprecision(17) << got[k]
                                           << ", reference " << ref[k];
}

void compare_total(const host::output::Table &t, const std::string &column, const Quantity &want)
{
    int j = column_index(t, column);
    // ASSERT_GE returns early, so j is never used as a negative index.
    ASSERT_GE(j, 0) << t.name << ": no column " << column;
    // Every total row is compared, and the count is checked afterwards. A table with no total row
    // fails only on that count.
    int totals = 0;
    for (const auto &row : t.rows)
        if (is_total_row(t, row)) {
            ++totals;
            double got = row[static_cast<size_t>(j)].number;
            EXPECT_TRUE(close(got, want.values.at(0).at(0)))
                << t.name << "." << column << " total: got " << std::setprecision(17) << got
                << ", reference " << want.values[0][0];
        }
    EXPECT_EQ(totals, 1) << t.name << ": total rows";
}

}  // namespace valid
