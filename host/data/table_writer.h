// Output data sets kept as database tables: what the data writer asks of
// the SQLite and PostgreSQL back ends (host/data/sqlite.h,
// host/data/postgres.h).
#ifndef DUALMAP_HOST_DATA_TABLE_WRITER_H
#define DUALMAP_HOST_DATA_TABLE_WRITER_H

#include <string>
#include <vector>

namespace host {

struct TableColumn {
    std::string name;
    bool numeric = true;
    int length = 8;  // bytes of a character column
};

// One output table, written inside the step's transaction on its database
// (shared by every table the step writes there, see shared_transaction.h).
class TableWriter {
public:
    virtual ~TableWriter() = default;  // a table not finished is dropped
    // Joins the transaction and creates the table. False with *error.
    virtual bool start(const std::vector<TableColumn> &columns, std::string *error) = 0;
    // One row: per column its number or its text (a missing number and ""
    // are NULL). False with *error.
    virtual bool row(const std::vector<double> &nums, const std::vector<std::string> &texts, std::string *error) = 0;
    // Ends the table: success keeps it (the transaction commits when the
    // last writer leaves), otherwise it is dropped. False with *error.
    virtual bool finish(bool success, std::string *error) = 0;
};

}  // namespace host

#endif
