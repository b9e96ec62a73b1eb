// Helpers of the output data set tests (see outsets_support.h).
#include "tests/outsets/outsets_support.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ostest {

namespace {

// Splits one record on commas with no quote handling. std::getline drops a trailing empty field,
// so "a,b," would give only "a" and "b" without the check after the loop; an empty line gives no
// cells at all.
std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ','))
        out.push_back(cell);
    // Restores the last, empty cell of a record ending in a comma: "a,b," becomes "a", "b" and "".
    if (!line.empty() && line.back() == ',')
        out.push_back("");
    return out;
}

}  // namespace

int Csv::column(const std::string &name) const
{
    auto it = std::find(header.begin(), header.end(), name);
    // std::find returns the leftmost match, so a name that appears twice in the header always maps
    // to its first column.
    return it == header.end() ? -1 : static_cast<int>(it - header.begin());
}

std::string Csv::text(size_t r, const std::string &name) const
{
    int k = column(name);
    // An unknown name, a record index past the end and a record shorter than the header all give
    // "", the same as an empty cell, so missing() cannot tell these cases apart.
    if (k < 0 || r >= rows.size() || static_cast<size_t>(k) >= rows[r].size())
        return std::string();
    return rows[r][static_cast<size_t>(k)];
}

double Csv::num(size_t r, const std::string &name) const
{
    std::string t = text(r, name);
    // strtod reads the longest numeric prefix, so "12x" gives 12 and a text with no number gives
    // 0; only an empty or absent cell gives NaN.
    return t.empty() ? std::nan("") : std::strtod(t.c_str(), nullptr);
}

std::vector<std::string> Csv::types() const
{
    std::vector<std::string> out;
    // A data set without a _TYPE_ column gives one "" per record, not an empty vector.
    for (size_t r = 0; r < rows.size(); ++r)
        out.push_back(text(r, "_TYPE_"));
    return out;
}

Csv read_csv(const std::string &path)
{
    Csv csv;
    std::ifstream in(path);
    // The Csv is returned with ok still false and no header or rows.
    if (!in)
        return csv;
    std::string line;
    // An empty but readable file leaves the header empty and still ends with ok true.
    if (std::getline(in, line))
        csv.header = split(line);
    while (std::getline(in, line))
        csv.rows.push_back(split(line));
    csv.ok = true;
    return csv;
}

std::string joined(const std::vector<std::string> &fields)
{
    std::string out;
    // {"a","b","c"} gives "a,b,c"; a single field gives it unchanged and no fields give "".
    for (const std::string &f : fields)
        out += (out.empty() ? "" : ",") + f;
    return out;
}

std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> out;
    // directory_iterator throws std::filesystem::filesystem_error when dir cannot be opened, and
    // it never yields "." or "..".
    for (auto &e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    // Sorting makes the result independent of the order in which the file system lists entries.
    std::sort(out.begin(), out.end());
    return out;
}

std::string slurp(const std::string &path)
{
    // Binary mode keeps the bytes exactly as stored, with no newline translation.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::vector<std::string>> sqlite_rows(const std::string &db_path, const std::string &sql)
{
    std::vector<std::vector<std::string>> out;
    sqlite3 *db = nullptr;
    // sqlite3_open can hand back a handle even when it fails, and closing a null handle is
    // harmless, so the handle is closed either way.
    if (sqlite3_open(db_path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return {{"(cannot open)"}};
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        // A statement that cannot be prepared gives one row holding one cell: SQLite's message in
        // parentheses.
        out = {{std::string("(") + sqlite3_errmsg(db) + ")"}};
    } else {
        // Stepping stops at the first result other than SQLITE_ROW, so an error midway returns the
        // rows read so far with no error cell.
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_NULL) {
                    row.push_back("NULL");
                } else if (sqlite3_column_type(st, c) == SQLITE_FLOAT) {
                    // 17 significant digits: the double itself, not a rounding
                    char buf[40];
                    std::snprintf(buf, sizeof buf, "%.17g", sqlite3_column_double(st, c));
                    row.push_back(buf);
                } else {
                    // Integer, text and blob cells all go through sqlite3_column_text, which
                    // converts them to text.
                    row.push_back(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
                }
            }
            out.push_back(row);
        }
    }
    // Finalizing a null statement is a harmless no-op, so this line also serves the branch where
    // preparing failed.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

}  // namespace ostest
