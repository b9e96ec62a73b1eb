// PostgreSQL libraries: every table and view of a database is a data set.
//
// A library is a libpq URL (postgresql://user@host:port/db?...). Tables are
// looked up in the URL's schema= parameter (taken out before the rest goes
// to libpq) or on the search path. Passwords come only from PGPASSWORD or
// the password file: a URL holding one is refused, and no message repeats
// it. Integer, floating, numeric and boolean columns are numeric, every
// other type is character; NULL is missing. Rows stream through a
// server-side cursor in batches, so memory does not grow with the table,
// and the server sorts them when the step has BY variables. Output tables
// are filled with COPY inside one transaction per database and step, under
// a temporary name that replaces the target only at the end.
//
// The build may leave PostgreSQL out (DUALMAP_WITH_POSTGRESQL=OFF): a
// library that is a PostgreSQL URL is then refused where it is named, by
// check_postgres_url, with the option to rebuild with; the other functions
// fail the same way should they be reached.
#ifndef DUALMAP_HOST_DATA_POSTGRES_H
#define DUALMAP_HOST_DATA_POSTGRES_H

#include <memory>
#include <string>
#include <vector>

#include "host/data/libraries.h"
#include "host/data/reader.h"
#include "host/data/table_writer.h"

struct pg_conn;
struct pg_result;

namespace host {

// Checks the URL of library lib: false with *error (naming the library,
// never repeating the URL) when it holds a password or is malformed, or
// when this build has no PostgreSQL support.
bool check_postgres_url(const std::string &lib, const std::string &url, std::string *error);

// Whether the PostgreSQL client library, loaded on first use, could be
// loaded; false with *error saying why and what to install.
bool postgres_library_loaded(std::string *error);

// name as a quoted identifier of conn's server, whatever characters it holds.
std::string pg_identifier(pg_conn *conn, const std::string &name);

// The server's reason for the failure of res (null: the connection's last
// error), on one line.
std::string pg_error(pg_conn *conn, const pg_result *res);

// An open connection, closed when it goes away.
class PgConn {
public:
    PgConn() = default;
    ~PgConn();
    PgConn(const PgConn &) = delete;
    PgConn &operator=(const PgConn &) = delete;

    // Connects to the database of url; false with *error naming the
    // server's reason (unreachable, authentication failed...).
    bool open(const std::string &url, std::string *error);
    pg_conn *get() const { return conn_; }
    // The schema the URL names, "" for the search path.
    const std::string &schema() const { return schema_; }
    // Runs statements without rows; false with *error.
    bool exec(const std::string &sql, std::string *error);
    // The connection's last error, on one line.
    std::string message() const;

private:
    pg_conn *conn_ = nullptr;
    std::string schema_;
};

// Fills ds->schema, ds->table (the table or view of the database ds->path
// whose name is ds->table, an exact match first, then without regard to
// case) and ds->vars. False with *error.
bool read_postgres_dictionary(DataSet *ds, std::string *error);

// A source reading the rows of ds's table, in the order of ds->by unless
// that is NOTSORTED; null with *error.
std::unique_ptr<RowSource> open_postgres_source(const DataSet &ds, std::string *error);

// The write transaction of one database during one step, as SqliteBatch:
// writers join and leave; the last to leave commits when all ended well.
class PgBatch {
public:
    explicit PgBatch(std::string url);
    ~PgBatch();
    PgBatch(const PgBatch &) = delete;
    PgBatch &operator=(const PgBatch &) = delete;

    // Connects on first use and begins the transaction when no writer is
    // inside. False with *error.
    bool join(std::string *error);
    // A joined writer is done; success false dooms the transaction. False
    // with *error when the commit failed.
    bool leave(bool success, std::string *error);
    PgConn &conn() { return *conn_; }
    // The schema new tables go to (the URL's, or the current one).
    const std::string &schema() const { return schema_; }

private:
    std::string url_;
    std::unique_ptr<PgConn> conn_;
    std::string schema_;
    int writers_ = 0;
    bool failed_ = false;
};

// One output table: rows are sent with COPY into a new table under a
// temporary name, which takes the target's name when the writer finishes.
class PgTableWriter : public TableWriter {
public:
    PgTableWriter(std::shared_ptr<PgBatch> batch, std::string dataset, std::string table);
    ~PgTableWriter() override;  // leaves the batch as failed when not finished
    PgTableWriter(const PgTableWriter &) = delete;
    PgTableWriter &operator=(const PgTableWriter &) = delete;

    // Joins the transaction and creates the new table. False with *error.
    bool start(const std::vector<TableColumn> &columns, std::string *error) override;
    // One row: per column its number or its text ("" is NULL).
    bool row(const std::vector<double> &nums, const std::vector<std::string> &texts, std::string *error) override;
    // Sends the rows left, replaces the target and leaves the batch; with
    // success false, only leaves it (rolling back). False with *error.
    bool finish(bool success, std::string *error) override;

private:
    bool flush(std::string *error);

    std::shared_ptr<PgBatch> batch_;
    std::string dataset_, table_, temp_;
    std::vector<TableColumn> columns_;
    std::string buffer_;
    bool joined_ = false;
};

// A new batch for the database of url.
std::shared_ptr<PgBatch> make_postgres_batch(const std::string &url);

// The table ds.table of the database ds.path, started in batch with
// columns. Null with *error.
std::unique_ptr<TableWriter> start_postgres_table(std::shared_ptr<PgBatch> batch, const DataSet &ds,
                                                  const std::vector<TableColumn> &columns, std::string *error);

}  // namespace host

#endif
