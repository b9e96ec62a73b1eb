// A real PostgreSQL server for the tests of this folder: a fresh cluster
// in a temporary directory, listening on a free loopback port, started
// once per test program and stopped when it ends (also when a test fails).
// As root the server runs as the postgres user, since PostgreSQL refuses
// to run as root.
#ifndef DUALMAP_TESTS_POSTGRES_PG_SERVER_H
#define DUALMAP_TESTS_POSTGRES_PG_SERVER_H

#include <string>
#include <vector>

#include "host/data/libraries.h"
#include "tests/support/fixtures.h"
#include "tests/support/module_harness.h"

namespace pgtest {

#define REQUIRE_SERVER() DMTEST_NEED(pgtest::server().up, "no PostgreSQL server: " + pgtest::server().why)

// The server, started by the test environment. Roles: postgres (the
// superuser, no password from 127.0.0.1), secret (password "right") and
// noread (password "pw", no rights on the tables); both of the latter must
// give a password. The database is dmtest.
struct Server {
    bool up = false;
    std::string why;   // why it is not up
    std::string dir;   // the cluster's parent directory
    int port = 0;

    // postgresql://USER@127.0.0.1:PORT/dmtest followed by query ("?...").
    std::string url(const std::string &user = "postgres", const std::string &query = "") const;
};

const Server &server();

// Runs sql in dmtest as postgres; "" on success, else the server's message.
std::string sql(const std::string &statements);

// The rows of a query in dmtest, each cell as text and NULL as "NULL"; one
// row holding "(message)" on an error.
std::vector<std::vector<std::string>> rows(const std::string &query);

// (Re)creates table name with the given column declarations ("a text, n int")
// and fills it with the records of csv (a header line first; no quoted
// cells; an empty cell is NULL). "" on success, else the server's message.
std::string load_csv(const std::string &name, const std::string &columns, const std::string &csv);

// Compares two CSV data sets cell by cell: texts exactly, numbers to a
// relative 1e-12. "" when they agree, else the first difference.
std::string compare_csv_files(const std::string &a, const std::string &b);

// A port on 127.0.0.1 where nothing listens.
int closed_port();

// Settings whose library PG is the test database as postgres (extra:
// further libraries by name).
host::Settings settings_with_pg();

// The values of var in every observation of data set name read BY group
// by BY group through the data layer, each group read twice:
// "k=1:a,b|k=2:c" (texts trimmed, numbers shortest), or "error: ...".
std::string groups(dmtest::HostFixture &fx, const std::string &name, const std::vector<std::string> &by,
                   bool notsorted, const std::string &var);

}  // namespace pgtest

#endif
