// Writing PostgreSQL tables: one transaction per database and step, rows
// sent with COPY.
//
// Several output tables of a step may be written at once, but a connection
// carries one COPY at a time, so each table gathers its rows in a buffer
// and sends them in one complete COPY when the buffer fills or the table
// ends. The new table takes the target's name only when it is complete,
// so readers of the old table wait on its lock for moments, not for the
// whole step; a step that fails rolls back and leaves the old table.
#include <unistd.h>

#include <libpq-fe.h>

#include "host/data/postgres.h"
#include "host/data/shared_transaction.h"
#include "host/data/values.h"

namespace host {

namespace {

// Writes output tables to PostgreSQL: a PgBatch holds one connection and one transaction that
// several PgTableWriter objects share by joining and leaving it. Each writer creates its table
// under a temporary name in start, buffers rows in COPY text format in row, and sends each full
// buffer as a complete COPY in flush. finish sends the remaining rows, drops the target, renames
// the temporary table to the target's name and leaves the batch. Any writer leaving with failure
// dooms the shared transaction, so nothing of the step is kept.
constexpr size_t kCopyBuffer = size_t(1) << 20;

std::string ident(PGconn *conn, const std::string &name)
{
    return pg_identifier(conn, name);
}

// A text in COPY's text format: backslash, tab and line breaks escaped.
void append_copy_text(std::string *out, const std::string &text)
{
    // Tab separates columns and a line break ends a row, so both are escaped, as is backslash,
    // which starts escapes; text "a<tab>b" becomes a\tb, and text \N stays text instead of meaning
    // NULL.
    for (char c : text) {
        switch (c) {
        case '\\': *out += "\\\\"; break;
        case '\t': *out += "\\t"; break;
        case '\n': *out += "\\n"; break;
        case '\r': *out += "\\r"; break;
        default: *out += c;
        }
    }
}

}  // namespace

PgBatch::PgBatch(std::string url) : url_(std::move(url)) {}

PgBatch::~PgBatch()
{
    // Writers still inside when the batch goes away mean an unfinished transaction, which is
    // rolled back.
    if (conn_ && writers_ > 0) {
        std::string ignored;
        conn_->exec("ROLLBACK", &ignored);
    }
}

bool PgBatch::join(std::string *error)
{
    // The connection opens on the first join and is kept for later transactions of the batch.
    if (!conn_) {
        auto conn = std::make_unique<PgConn>();
        if (!conn->open(url_, error))
            return false;
        conn_ = std::move(conn);
    }
    // Only the first writer to enter begins the transaction and resolves the schema; later writers
    // share both.
    if (writers_ == 0) {
        std::string why;
        if (!conn_->exec("BEGIN", &why)) {
            *error = "cannot begin writing to the PostgreSQL database: " + why;
            return false;
        }
        failed_ = false;
        schema_ = conn_->schema();
        if (schema_.empty()) {
            PGresult *r = PQexec(conn_->get(), "SELECT pg_catalog.current_schema()");
            bool ok = r && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0);
            if (ok)
                schema_ = PQgetvalue(r, 0, 0);
            PQclear(r);
            // The transaction is rolled back and writers_ stays unchanged, so the failed join
            // leaves nothing open.
            if (!ok) {
                conn_->exec("ROLLBACK", &why);
                *error = "the PostgreSQL database has no current schema to create tables in";
                return false;
            }
        }
    }
    ++writers_;
    return true;
}

bool PgBatch::leave(bool success, std::string *error)
{
    // A leave without a matching join does nothing.
    if (writers_ <= 0)
        return true;
    return leave_shared_transaction(*conn_, writers_, failed_, success,
                                    "the data sets written to the PostgreSQL database could not be saved: ", error);
}

PgTableWriter::PgTableWriter(std::shared_ptr<PgBatch> batch, std::string dataset, std::string table)
    : batch_(std::move(batch)), dataset_(std::move(dataset)), table_(std::move(table))
{
}

PgTableWriter::~PgTableWriter()
{
    // A writer dropped before finish leaves as failed, dooming the whole transaction.
    if (joined_) {
        std::string ignored;
        batch_->leave(false, &ignored);
    }
}

bool PgTableWriter::start(const std::vector<TableColumn> &columns, std::string *error)
{
    columns_ = columns;
    if (!batch_->join(error)) {
        *error = "data set " + dataset_ + ": " + *error;
        return false;
    }
    joined_ = true;
    static int serial = 0;
    // The process id and a running count keep names apart, for example dualmap_new_4321_3 for the
    // third table of process 4321.
    temp_ = "dualmap_new_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    PGconn *c = batch_->conn().get();
    std::string cols;
    for (const TableColumn &col : columns_) {
        cols += (cols.empty() ? "" : ", ") + ident(c, col.name) +
                (col.numeric ? " double precision" : " varchar(" + std::to_string(col.length) + ")");
    }
    std::string why;
    if (!batch_->conn().exec("CREATE TABLE " + ident(c, batch_->schema()) + "." + ident(c, temp_) + " (" + cols + ")",
                             &why)) {
        *error = "data set " + dataset_ + " cannot be made in the PostgreSQL database: " + why;
        return false;
    }
    return true;
}

bool PgTableWriter::row(const std::vector<double> &nums, const std::vector<std::string> &texts, std::string *error)
{
    for (size_t k = 0; k < columns_.size(); ++k) {
        if (k)
            buffer_ += '\t';
        if (columns_[k].numeric) {
            if (missing_kind(nums[k]))
                buffer_ += "\\N";
            else
                buffer_ += shortest_number(nums[k]);
        } else if (texts[k].empty()) {
            buffer_ += "\\N";
        } else {
            append_copy_text(&buffer_, texts[k]);
        }
    }
    buffer_ += '\n';
    // Rows accumulate until the buffer reaches 1 MiB (1048576 bytes), then go out in one COPY.
    return buffer_.size() < kCopyBuffer || flush(error);
}

bool PgTableWriter::flush(std::string *error)
{
    if (buffer_.empty())
        return true;
    PGconn *c = batch_->conn().get();
    std::string sql = "COPY " + ident(c, batch_->schema()) + "." + ident(c, temp_) + " FROM STDIN";
    PGresult *r = PQexec(c, sql.c_str());
    bool ok = r && PQresultStatus(r) == PGRES_COPY_IN;
    std::string why = ok ? std::string() : pg_error(c, r);
    PQclear(r);
    if (ok) {
        ok = PQputCopyData(c, buffer_.data(), static_cast<int>(buffer_.size())) == 1 && PQputCopyEnd(c, nullptr) == 1;
        if (!ok)
            why = pg_error(c, nullptr);
        // The COPY's outcome, then the end of its results.
        while ((r = PQgetResult(c)) != nullptr) {
            if (ok && PQresultStatus(r) != PGRES_COMMAND_OK) {
                ok = false;
                why = pg_error(c, r);
            }
            PQclear(r);
        }
    }
    // The buffer is emptied even on failure, since the doomed transaction discards those rows
    // anyway.
    buffer_.clear();
    if (!ok)
        *error = "data set " + dataset_ + " cannot be written to the PostgreSQL database: " + why;
    return ok;
}

bool PgTableWriter::finish(bool success, std::string *error)
{
    if (!joined_)
        return true;
    // Cleared first so the destructor does not leave the batch a second time.
    joined_ = false;
    if (!success) {
        batch_->leave(false, error);
        return true;
    }
    PGconn *c = batch_->conn().get();
    std::string schema = ident(c, batch_->schema()), why;
    bool ok = flush(error);
    // Dropping and renaming inside the transaction means readers see the old table until commit.
    if (ok && (!batch_->conn().exec("DROP TABLE IF EXISTS " + schema + "." + ident(c, table_), &why) ||
               !batch_->conn().exec("ALTER TABLE " + schema + "." + ident(c, temp_) + " RENAME TO " + ident(c, table_),
                                    &why))) {
        *error = "data set " + dataset_ + " could not replace table " + batch_->schema() + "." + table_ + ": " + why;
        ok = false;
    }
    std::string ignored;
    if (!ok) {
        // Errors of this leave go to a scratch string so *error keeps the flush or rename reason.
        batch_->leave(false, &ignored);
        return false;
    }
    return batch_->leave(true, error);
}

std::shared_ptr<PgBatch> make_postgres_batch(const std::string &url)
{
    return std::make_shared<PgBatch>(url);
}

std::unique_ptr<TableWriter> start_postgres_table(std::shared_ptr<PgBatch> batch, const DataSet &ds,
                                                  const std::vector<TableColumn> &columns, std::string *error)
{
    auto writer = std::make_unique<PgTableWriter>(std::move(batch), ds.name, ds.table);
    // On failure the writer is destroyed here, and its destructor leaves the batch as failed if it
    // had joined.
    if (!writer->start(columns, error))
        return nullptr;
    return writer;
}

}  // namespace host
