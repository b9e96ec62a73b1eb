// Writing SQLite tables: one transaction per file and step, rows inserted
// through one prepared statement per table.
//
// The tables a step writes into one file share the transaction because a
// second connection could not write while the first holds its lock; the
// file gets all of them or none.
#include <sqlite3.h>

#include "host/data/shared_transaction.h"
#include "host/data/sqlite.h"
#include "host/data/values.h"
#include "host/files.h"

namespace host {

namespace {

// Each writer drops and recreates its table, then inserts rows through one prepared statement; all
// of it runs inside the batch's transaction, so the new table replaces the old one only if the
// batch commits.
class SqliteTableWriter : public TableWriter {
public:
    SqliteTableWriter(std::shared_ptr<SqliteBatch> batch, const DataSet &ds)
        : batch_(std::move(batch)), dataset_(ds.name), path_(ds.path), table_(ds.table)
    {
    }
    // A writer destroyed without an explicit finish counts as failed and dooms the shared
    // transaction; after a finish, joined_ is false and this only finalizes a null statement,
    // which SQLite accepts.
    ~SqliteTableWriter() override { finish(false, nullptr); }

    bool start(const std::vector<TableColumn> &columns, std::string *error) override
    {
        columns_ = columns;
        // On a failed join joined_ stays false, so finish will not leave a transaction this writer
        // never entered.
        if (!batch_->join(error)) {
            *error = "data set " + dataset_ + ": " + *error;
            return false;
        }
        // Set at once so that any failure later in start still makes finish leave the batch and
        // release its writer count.
        joined_ = true;
        SqliteDb &db = batch_->db();
        std::string table = quote_identifier(table_), cols, marks;
        for (const TableColumn &c : columns_) {
            // Columns x (numeric) and a"b (text) give "x" REAL, "a""b" TEXT and marks "?, ?".
            cols += (cols.empty() ? "" : ", ") + quote_identifier(c.name) + (c.numeric ? " REAL" : " TEXT");
            marks += marks.empty() ? "?" : ", ?";
        }
        std::string why;
        // Both statements run inside the transaction, so a rollback keeps any earlier table of
        // this name.
        if (!db.exec("DROP TABLE IF EXISTS " + table, &why) ||
            !db.exec("CREATE TABLE " + table + " (" + cols + ")", &why)) {
            *error = "data set " + dataset_ + " cannot be made in " + path_ + ": " + why;
            return false;
        }
        if (sqlite3_prepare_v2(db.get(), ("INSERT INTO " + table + " VALUES (" + marks + ")").c_str(), -1, &insert_,
                               nullptr) != SQLITE_OK) {
            *error = "data set " + dataset_ + " cannot be written: " + db.message();
            return false;
        }
        return true;
    }

    // Reads nums[k] only for numeric columns and texts[k] only for text columns; both vectors are
    // indexed by column position.
    bool row(const std::vector<double> &nums, const std::vector<std::string> &texts, std::string *error) override
    {
        for (size_t k = 0; k < columns_.size(); ++k) {
            int at = static_cast<int>(k) + 1;
            if (columns_[k].numeric) {
                // Every value missing_kind flags is stored as NULL, which the reader takes back as
                // missing.
                if (missing_kind(nums[k]))
                    sqlite3_bind_null(insert_, at);
                else
                    sqlite3_bind_double(insert_, at, nums[k]);
            } else if (texts[k].empty()) {
                // An empty text is stored as NULL, and the reader turns NULL back into an empty
                // text.
                sqlite3_bind_null(insert_, at);
            } else {
                // SQLITE_TRANSIENT has SQLite copy the bytes, so texts may change once the call
                // returns.
                sqlite3_bind_text(insert_, at, texts[k].data(), static_cast<int>(texts[k].size()), SQLITE_TRANSIENT);
            }
        }
        int rc = sqlite3_step(insert_);
        // Reset even after a failed step, so the statement is ready for the next row; every
        // parameter is bound anew each row.
        sqlite3_reset(insert_);
        if (rc != SQLITE_DONE) {
            *error = "data set " + dataset_ + " cannot be written: " + batch_->db().message();
            return false;
        }
        return true;
    }

    // error may be null when success is false (nothing to report).
    bool finish(bool success, std::string *error) override
    {
        sqlite3_finalize(insert_);
        insert_ = nullptr;
        if (!joined_)
            return true;
        joined_ = false;
        std::string ignored;
        // When success is false the caller may pass a null error, so any message goes to a local
        // instead.
        return batch_->leave(success, success ? error : &ignored);
    }

private:
    std::shared_ptr<SqliteBatch> batch_;
    std::string dataset_, path_, table_;
    std::vector<TableColumn> columns_;
    sqlite3_stmt *insert_ = nullptr;
    bool joined_ = false;  // inside batch_'s transaction
};

}  // namespace

SqliteBatch::SqliteBatch(std::string path) : path_(std::move(path)) {}

SqliteBatch::~SqliteBatch()
{
    // Writers still inside mean no one committed; rolling back keeps the file as it was before the
    // step.
    if (db_ && writers_ > 0) {
        std::string ignored;
        db_->exec("ROLLBACK", &ignored);
    }
}

bool SqliteBatch::join(std::string *error)
{
    // The file is opened on the first join only, and a non-regular path is refused before SQLite
    // touches it.
    if (!db_) {
        const std::string kind = special_kind(path_);
        if (!kind.empty()) {
            *error = "cannot write to " + path_ + ": it is " + kind + ", not a regular file";
            return false;
        }
        auto db = std::make_unique<SqliteDb>();
        if (!db->open(path_, true, error))
            return false;
        db_ = std::move(db);
    }
    if (writers_ == 0) {
        std::string why;
        if (!db_->exec("BEGIN", &why)) {
            *error = "cannot begin writing to " + path_ + ": " + why;
            return false;
        }
        // A new transaction starts clean, so a failure in an earlier one does not doom this one.
        failed_ = false;
    }
    ++writers_;
    return true;
}

bool SqliteBatch::leave(bool success, std::string *error)
{
    if (writers_ <= 0)
        return true;
    // With two writers, the first success leaves one inside and returns true; if the second then
    // fails, it rolls back and also returns true.
    return leave_shared_transaction(*db_, writers_, failed_, success,
                                    "the data sets written to " + path_ + " could not be saved: ", error);
}

std::shared_ptr<SqliteBatch> make_sqlite_batch(const std::string &path)
{
    return std::make_shared<SqliteBatch>(path);
}

std::unique_ptr<TableWriter> start_sqlite_table(std::shared_ptr<SqliteBatch> batch, const DataSet &ds,
                                                const std::vector<TableColumn> &columns, std::string *error)
{
    // Without a shared batch the writer gets one of its own and commits alone when it finishes
    // well.
    if (!batch)
        batch = make_sqlite_batch(ds.path);
    auto writer = std::make_unique<SqliteTableWriter>(std::move(batch), ds);
    if (!writer->start(columns, error))
        return nullptr;
    return writer;
}

}  // namespace host
