// Reading SQLite tables and views.
//
// Going back to the start of a BY group cannot seek a statement, so the
// source keeps two statements over the same query: one reads ahead, the
// other waits at the start of the current group. The procedure reads each
// group twice, after which both stand at the next group and neither has to
// skip rows again.
#include "host/data/sqlite.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <sqlite3.h>

#include "host/data/by_order.h"
#include "host/data/csv.h"
#include "host/data/values.h"
#include "host/parser/by_list.h"
#include "host/runtime.h"
#include "host/text.h"

namespace host {

namespace {

struct Statement {
    sqlite3_stmt *stmt = nullptr;
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { sqlite3_finalize(stmt); }
    bool prepare(sqlite3 *db, const std::string &sql) { return sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK; }
};

// Whether a declared type gives the column TEXT affinity by SQLite's own
// rules (INT wins over CHAR, CLOB and TEXT). Every other affinity keeps
// stored numbers as numbers but may still hold texts that are not numbers.
bool text_affinity(const std::string &declared)
{
    std::string t = upper(declared);
    if (t.find("INT") != std::string::npos)
        return false;
    return t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
           t.find("TEXT") != std::string::npos;
}

std::string select_list(const DataSet &ds)
{
    std::string sql;
    for (const Variable &v : ds.vars)
        sql += (sql.empty() ? "" : ", ") + quote_identifier(v.name);
    return sql;
}

// dualmap_not_number(x): 1 for a blob, or a text the reader cannot take
// as a number or a missing value under the data set's dialect; else 0.
void not_number(sqlite3_context *context, int, sqlite3_value **args)
{
    int type = sqlite3_value_type(args[0]);
    int result = type == SQLITE_BLOB;
    if (type == SQLITE_TEXT) {
        const auto *dialect = static_cast<const CsvDialect *>(sqlite3_user_data(context));
        const char *t = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
        double value;
        result = !t || !parse_cell(std::string_view(t, static_cast<size_t>(sqlite3_value_bytes(args[0]))), *dialect,
                                   &value);
    }
    sqlite3_result_int(context, result);
}

// dualmap_number_key(x): a blob whose bytewise order is the reader's order
// of the number the source decodes from x under the data set's dialect, so
// that an NA marker sorts as the missing value it reads as (NULL for a
// value it refuses).
void number_key(sqlite3_context *context, int, sqlite3_value **args)
{
    double value = missing_value();
    int type = sqlite3_value_type(args[0]);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        value = sqlite3_value_double(args[0]);
    } else if (type == SQLITE_TEXT) {
        const char *t = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
        const auto *dialect = static_cast<const CsvDialect *>(sqlite3_user_data(context));
        if (!t || !parse_cell(std::string_view(t, static_cast<size_t>(sqlite3_value_bytes(args[0]))), *dialect,
                              &value)) {
            sqlite3_result_null(context);
            return;
        }
    } else if (type != SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    uint64_t key = number_order_key(value);
    unsigned char bytes[8];
    for (int b = 0; b < 8; ++b)
        bytes[b] = static_cast<unsigned char>(key >> (56 - 8 * b));
    sqlite3_result_blob(context, bytes, sizeof bytes, SQLITE_TRANSIENT);
}

// dualmap_text_key(x, length): the text the source decodes from x (NULL
// and an --na marker as empty, cut to length) without trailing blanks, as
// a blob, so that it sorts bytewise.
void text_key(sqlite3_context *context, int, sqlite3_value **args)
{
    const char *t = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
    size_t len = t ? static_cast<size_t>(sqlite3_value_bytes(args[0])) : 0;
    len = std::min(len, static_cast<size_t>(std::max(0, sqlite3_value_int(args[1]))));
    const auto *dialect = static_cast<const CsvDialect *>(sqlite3_user_data(context));
    if (t && is_na_cell(std::string_view(t, len), *dialect))
        len = 0;
    while (len > 0 && t[len - 1] == ' ')
        --len;
    sqlite3_result_blob(context, len ? t : "", static_cast<int>(len), SQLITE_TRANSIENT);
}

// The ORDER BY terms of the BY variables, each followed by ", ".
std::string by_order_terms(const DataSet &ds)
{
    std::string terms;
    if (!ds.by)
        return terms;
    for (const parser::ByVariable &b : ds.by->vars) {
        if (b.number < 1 || static_cast<size_t>(b.number) > ds.vars.size())
            continue;
        const Variable &v = ds.vars[static_cast<size_t>(b.number - 1)];
        std::string col = quote_identifier(v.name);
        terms += v.numeric ? "dualmap_number_key(" + col + ")"
                           : "dualmap_text_key(" + col + ", " + std::to_string(v.length) + ")";
        terms += b.descending ? " DESC, " : ", ";
    }
    return terms;
}

class SqliteSource : public RowSource {
public:
    explicit SqliteSource(const DataSet &ds) : ds_(ds) {}

    bool start(bool in_by_order, std::string *error)
    {
        if (!db_.open(ds_.path, false, error))
            return false;
        std::string keys;
        if (in_by_order) {
            keys = by_order_terms(ds_);
            const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
            // the dialect lives in the data set, which outlives the statement
            void *dialect = const_cast<CsvDialect *>(&ds_.csv);
            if (sqlite3_create_function(db_.get(), "dualmap_number_key", 1, flags, dialect, number_key, nullptr,
                                        nullptr) != SQLITE_OK ||
                sqlite3_create_function(db_.get(), "dualmap_text_key", 2, flags, dialect, text_key, nullptr,
                                        nullptr) != SQLITE_OK) {
                *error = "table " + ds_.table + " of " + ds_.path + " cannot be sorted: " + db_.message();
                return false;
            }
        }
        std::string base = "SELECT " + select_list(ds_) + " FROM " + quote_identifier(ds_.table);
        // Tables read in rowid order, so that the order is the stored one
        // whatever index the planner might prefer; it also settles ties of
        // the BY values. A view has no rowid: its own order stands.
        sql_ = base + " ORDER BY " + keys + "rowid";
        Statement probe;
        if (!probe.prepare(db_.get(), sql_))
            sql_ = keys.empty() ? base : base + " ORDER BY " + keys.substr(0, keys.size() - 2);
        if (!lead_.prepare(db_.get(), sql_) || !spare_.prepare(db_.get(), sql_)) {
            *error = "table " + ds_.table + " of " + ds_.path + " cannot be read: " + db_.message();
            return false;
        }
        return true;
    }

    int next(Row *row, std::string *error) override
    {
        int rc = sqlite3_step(lead_.stmt);
        if (rc == SQLITE_DONE)
            return 0;
        if (rc != SQLITE_ROW) {
            *error = "table " + ds_.table + " of " + ds_.path + ": " + db_.message();
            return -1;
        }
        ++lead_pos_;
        size_t n = ds_.vars.size();
        row->num.resize(n);
        row->text.resize(n);
        for (size_t k = 0; k < n; ++k) {
            const Variable &v = ds_.vars[k];
            int c = static_cast<int>(k);
            int type = sqlite3_column_type(lead_.stmt, c);
            if (v.numeric) {
                if (type == SQLITE_NULL) {
                    row->num[k] = missing_value();
                } else if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
                    row->num[k] = sqlite3_column_double(lead_.stmt, c);
                } else {
                    const char *t = reinterpret_cast<const char *>(sqlite3_column_text(lead_.stmt, c));
                    std::string text = t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(lead_.stmt, c))) : "";
                    if (type != SQLITE_TEXT || !parse_cell(text, ds_.csv, &row->num[k])) {
                        *error = "table " + ds_.table + " of " + ds_.path + ", row " + std::to_string(lead_pos_) +
                                 ", column " + std::to_string(k + 1) + " (" + written_name(v.name) + "): '" + text +
                                 "' is not a number, but the variable is numeric";
                        return -1;
                    }
                }
            } else if (type == SQLITE_NULL) {
                row->text[k].clear();
            } else {
                const unsigned char *t = sqlite3_column_text(lead_.stmt, c);
                size_t len = static_cast<size_t>(sqlite3_column_bytes(lead_.stmt, c));
                row->text[k].assign(reinterpret_cast<const char *>(t), std::min(len, static_cast<size_t>(v.length)));
                if (is_na_cell(row->text[k], ds_.csv))
                    row->text[k].clear();
            }
        }
        return 1;
    }

    Mark mark() const override { return Mark{lead_pos_, static_cast<long>(lead_pos_ + 1)}; }

    bool seek(const Mark &m, std::string *error) override
    {
        if (spare_pos_ != m.offset) {
            if (lead_pos_ <= m.offset)
                return move(lead_, &lead_pos_, m.offset, error);
            if (!move(spare_, &spare_pos_, m.offset, error))
                return false;
        }
        std::swap(lead_.stmt, spare_.stmt);
        std::swap(lead_pos_, spare_pos_);
        return true;
    }

    void keep(const Mark &m) override
    {
        std::string ignored;
        move(spare_, &spare_pos_, m.offset, &ignored);
    }

private:
    // Steps st (now before row *pos) to stand before row target.
    bool move(Statement &st, uint64_t *pos, uint64_t target, std::string *error)
    {
        if (*pos > target) {
            sqlite3_reset(st.stmt);
            *pos = 0;
        }
        while (*pos < target) {
            if (sqlite3_step(st.stmt) != SQLITE_ROW) {
                *error = "table " + ds_.table + " of " + ds_.path + " cannot be read again: " + db_.message();
                return false;
            }
            ++*pos;
        }
        return true;
    }

    const DataSet &ds_;
    SqliteDb db_;
    std::string sql_;
    Statement lead_, spare_;
    uint64_t lead_pos_ = 0, spare_pos_ = 0;
};

}  // namespace

SqliteDb::~SqliteDb()
{
    sqlite3_close_v2(db_);
}

bool SqliteDb::open(const std::string &path, bool write, std::string *error)
{
    int flags = write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        *error = "cannot open SQLite database " + path + ": " + message();
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    return true;
}

bool SqliteDb::exec(const std::string &sql, std::string *error)
{
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = message();
        return false;
    }
    return true;
}

std::string SqliteDb::message() const
{
    return db_ ? sqlite3_errmsg(db_) : "out of memory";
}

bool check_sqlite_library(const std::string &, const std::string &, std::string *)
{
    return true;
}

std::string quote_identifier(const std::string &name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

bool find_sqlite_table(const std::string &path, const std::string &member, std::string *table,
                       std::string *error)
{
    SqliteDb db;
    if (!db.open(path, false, error))
        return false;
    Statement st;
    if (!st.prepare(db.get(), "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
                              "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name")) {
        *error = "cannot list the tables of SQLite database " + path + ": " + db.message();
        return false;
    }
    std::string folded;
    while (sqlite3_step(st.stmt) == SQLITE_ROW) {
        std::string name(reinterpret_cast<const char *>(sqlite3_column_text(st.stmt, 0)));
        if (name == member) {
            *table = name;
            return true;
        }
        if (folded.empty() && upper(name) == upper(member))
            folded = name;
    }
    if (folded.empty()) {
        *error = "SQLite database " + path + " has no table or view named " + member;
        return false;
    }
    *table = folded;
    return true;
}

bool read_sqlite_dictionary(DataSet *ds, std::string *error)
{
    SqliteDb db;
    if (!db.open(ds->path, false, error))
        return false;
    Statement info;
    if (!info.prepare(db.get(), "SELECT name, type FROM pragma_table_info(?1)")) {
        *error = "cannot read the columns of table " + ds->table + ": " + db.message();
        return false;
    }
    sqlite3_bind_text(info.stmt, 1, ds->table.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<bool> texts_declared;
    ds->vars.clear();
    while (sqlite3_step(info.stmt) == SQLITE_ROW) {
        Variable v;
        v.name = reinterpret_cast<const char *>(sqlite3_column_text(info.stmt, 0));
        const unsigned char *declared = sqlite3_column_text(info.stmt, 1);
        texts_declared.push_back(text_affinity(declared ? reinterpret_cast<const char *>(declared) : ""));
        v.number = static_cast<int>(ds->vars.size()) + 1;
        ds->vars.push_back(v);
    }
    if (ds->vars.empty()) {
        *error = "table " + ds->table + " of " + ds->path + " has no columns";
        return false;
    }
    // A column is numeric when SQLite keeps its values as numbers: its
    // affinity is not TEXT and every value stored as text reads as a number
    // or a missing value (".", ".A", R's NA, the --na texts), as the reader
    // will read it. One pass counts the others and measures the lengths.
    sqlite3_create_function(db.get(), "dualmap_not_number", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &ds->csv,
                            not_number, nullptr, nullptr);
    std::string sql;
    for (size_t k = 0; k < ds->vars.size(); ++k) {
        std::string col = quote_identifier(ds->vars[k].name);
        sql += (k ? ", " : "") +
               ("sum(dualmap_not_number(" + col + ")), max(length(CAST(" + col + " AS BLOB)))");
    }
    Statement scan;
    bool prepared = scan.prepare(db.get(), "SELECT " + sql + " FROM " + quote_identifier(ds->table));
    if (!prepared || sqlite3_step(scan.stmt) != SQLITE_ROW) {
        *error = "table " + ds->table + " of " + ds->path + " cannot be read: " + db.message();
        return false;
    }
    for (size_t k = 0; k < ds->vars.size(); ++k) {
        Variable &v = ds->vars[k];
        int texts = sqlite3_column_int(scan.stmt, static_cast<int>(2 * k));
        sqlite3_int64 longest = sqlite3_column_int64(scan.stmt, static_cast<int>(2 * k + 1));
        v.numeric = !texts_declared[k] && texts == 0;
        if (!v.numeric && longest > static_cast<sqlite3_int64>(kMaxTextBytes)) {
            *error = "table " + ds->table + " of " + ds->path + ", column " + written_name(v.name) +
                     " holds a value of " + std::to_string(longest) + " bytes; a character value may have at most " +
                     std::to_string(kMaxTextBytes) + " bytes";
            return false;
        }
        v.length = v.numeric ? 8 : std::max(1, static_cast<int>(longest));
    }
    return true;
}

std::unique_ptr<RowSource> open_sqlite_source(const DataSet &ds, std::string *error, bool in_by_order)
{
    auto source = std::make_unique<SqliteSource>(ds);
    if (!source->start(in_by_order, error))
        return nullptr;
    return source;
}

}  // namespace host
