// PostgreSQL libraries in a build without libpq
// (DUALMAP_WITH_POSTGRESQL=OFF).
//
// A library that is a PostgreSQL URL is refused when a data set names it,
// with the option to rebuild with; nothing past that check is reached for
// such a library, and the functions here fail with the same cause all the
// same, so a missing check would still end in a clear error.
#include "host/data/postgres.h"

namespace host {

namespace {

const char kMissing[] =
    "this dualmap was built without PostgreSQL support; rebuild it with -DDUALMAP_WITH_POSTGRESQL=ON";

}  // namespace

bool check_postgres_url(const std::string &lib, const std::string &, std::string *error)
{
    *error = "library " + lib + " is a PostgreSQL database, but " + kMissing;
    return false;
}

bool read_postgres_dictionary(DataSet *, std::string *error)
{
    *error = kMissing;
    return false;
}

std::unique_ptr<RowSource> open_postgres_source(const DataSet &, std::string *error)
{
    *error = kMissing;
    return nullptr;
}

std::shared_ptr<PgBatch> make_postgres_batch(const std::string &)
{
    return nullptr;
}

std::unique_ptr<TableWriter> start_postgres_table(std::shared_ptr<PgBatch>, const DataSet &ds,
                                                  const std::vector<TableColumn> &, std::string *error)
{
    *error = "data set " + ds.name + ": " + kMissing;
    return nullptr;
}

}  // namespace host
