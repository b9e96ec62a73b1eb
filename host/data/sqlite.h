// SQLite libraries: every table and view of a database file is a data set.
//
// A column is numeric or character by its declared type's affinity (INT,
// REAL, FLOAT, DOUBLE, NUMERIC... numeric; CHAR, CLOB, TEXT character); a
// column without one is numeric when no value in it is text or a blob.
// NULL is missing. Table and column names reach SQL only as quoted
// identifiers or bound parameters, whatever characters they hold.
//
// The build may leave SQLite out (DUALMAP_WITH_SQLITE=OFF): a library that
// is a SQLite file is then refused where it is named, by
// check_sqlite_library, with the option to rebuild with; the other
// functions fail the same way should they be reached.
#ifndef DUALMAP_HOST_DATA_SQLITE_H
#define DUALMAP_HOST_DATA_SQLITE_H

#include <memory>
#include <string>
#include <vector>

#include "host/data/libraries.h"
#include "host/data/reader.h"
#include "host/data/table_writer.h"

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

// True when this build can open the SQLite file path of library lib;
// false with *error naming the library and the build option otherwise.
bool check_sqlite_library(const std::string &lib, const std::string &path, std::string *error);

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

// The write transaction of one SQLite file during one step. Writers join
// it when they start and leave it when they end; the last to leave commits
// when every writer ended well and rolls back otherwise. Destroying it
// with writers still inside rolls back.
class SqliteBatch {
public:
    explicit SqliteBatch(std::string path);
    ~SqliteBatch();
    SqliteBatch(const SqliteBatch &) = delete;
    SqliteBatch &operator=(const SqliteBatch &) = delete;

    // Opens the file on first use and begins the transaction when no
    // writer is inside. False with *error naming the file.
    bool join(std::string *error);
    // A joined writer is done; success false dooms the transaction. False
    // with *error when the last writer's commit failed.
    bool leave(bool success, std::string *error);
    // The connection; valid between join and leave.
    SqliteDb &db() { return *db_; }

private:
    std::string path_;
    std::unique_ptr<SqliteDb> db_;
    int writers_ = 0;
    bool failed_ = false;
};

// A new batch for the SQLite file at path.
std::shared_ptr<SqliteBatch> make_sqlite_batch(const std::string &path);

// The table ds.table of the SQLite file ds.path, started in batch (a
// batch of its own when null) with columns: any table of that name is
// replaced when the transaction commits. Null with *error.
std::unique_ptr<TableWriter> start_sqlite_table(std::shared_ptr<SqliteBatch> batch, const DataSet &ds,
                                                const std::vector<TableColumn> &columns, std::string *error);

}  // namespace host

#endif
