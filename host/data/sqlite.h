// SQLite libraries: every table and view of a database file is a data set.
//
// A column is numeric or character by its declared type's affinity (INT,
// REAL, FLOAT, DOUBLE, NUMERIC... numeric; CHAR, CLOB, TEXT character); a
// column without one is numeric when no value in it is text or a blob.
// NULL is missing. Table and column names reach SQL only as quoted
// identifiers or bound parameters, whatever characters they hold.
#ifndef DUALMAP_HOST_DATA_SQLITE_H
#define DUALMAP_HOST_DATA_SQLITE_H

#include <memory>
#include <string>

#include "host/data/libraries.h"
#include "host/data/reader.h"

struct sqlite3;

namespace host {

// An open database connection, closed when it goes away.
class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    // Opens path read-only, or for writing (created when missing). False
    // with *error naming the file.
    bool open(const std::string &path, bool write, std::string *error);
    sqlite3 *get() const { return db_; }
    // Runs statements without results; false with *error.
    bool exec(const std::string &sql, std::string *error);
    // The connection's last error text.
    std::string message() const;

private:
    sqlite3 *db_ = nullptr;
};

// "name" with inner quotes doubled: an identifier SQL cannot misread.
std::string quote_identifier(const std::string &name);

// The table or view of the database at path whose name equals member
// without regard to case (an exact match first). False with *error.
bool find_sqlite_table(const std::string &path, const std::string &member, std::string *table,
                       std::string *error);

// Fills ds->vars from the columns of ds->table in the database ds->path.
bool read_sqlite_dictionary(DataSet *ds, std::string *error);

// A source reading the rows of ds->table in stored (rowid) order, or, when
// in_by_order, sorted by the BY variables of ds.by as the reader orders
// them (stored order among ties); null with *error.
std::unique_ptr<RowSource> open_sqlite_source(const DataSet &ds, std::string *error, bool in_by_order = false);

}  // namespace host

#endif
