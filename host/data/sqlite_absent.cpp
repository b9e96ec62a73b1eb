// SQLite libraries in a build without SQLite (DUALMAP_WITH_SQLITE=OFF).
//
// A library that is a SQLite file is refused when a data set names it,
// with the option to rebuild with; nothing past that check is reached for
// such a library, and the functions here fail with the same cause all the
// same, so a missing check would still end in a clear error.
#include "host/data/sqlite.h"

namespace host {

namespace {

const char kMissing[] = "this dualmap was built without SQLite support; rebuild it with -DDUALMAP_WITH_SQLITE=ON";

}  // namespace

bool check_sqlite_library(const std::string &lib, const std::string &path, std::string *error)
{
    *error = "library " + lib + " is a SQLite database (" + path + "), but " + kMissing;
    return false;
}

bool find_sqlite_table(const std::string &, const std::string &, std::string *, std::string *error)
{
    *error = kMissing;
    return false;
}

bool read_sqlite_dictionary(DataSet *, std::string *error)
{
    *error = kMissing;
    return false;
}

std::unique_ptr<RowSource> open_sqlite_source(const DataSet &, std::string *error, bool)
{
    *error = kMissing;
    return nullptr;
}

std::shared_ptr<SqliteBatch> make_sqlite_batch(const std::string &)
{
    return nullptr;
}

std::unique_ptr<TableWriter> start_sqlite_table(std::shared_ptr<SqliteBatch>, const DataSet &ds,
                                                const std::vector<TableColumn> &, std::string *error)
{
    *error = "data set " + ds.name + ": " + kMissing;
    return nullptr;
}

}  // namespace host
