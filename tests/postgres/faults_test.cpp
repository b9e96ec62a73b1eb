// Faults of a PostgreSQL library: each ends its step with an error naming
// the cause, and the steps after it run. A password never comes from the
// URL and is never repeated.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/postgres/pg_server.h"

namespace {

using dmtest::kSmoking;
using pgtest::server;

const std::string kStep = " outc=oc; var none light medium heavy; id staff; weight weight;";

std::string url_on_port(int port)
{
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port) + "/dmtest";
}

TEST(PgFaults, EachFaultNamesItsCauseAndLaterStepsRun)
{
    REQUIRE_SERVER();
    ASSERT_EQ(pgtest::load_csv("smoking", "staff text, none int, light int, medium int, heavy int, weight int",
                               kSmoking),
              "");
    std::string at = "@127.0.0.1:" + std::to_string(server().port) + "/dmtest";
    struct Case {
        const char *lib;
        std::string url;
        const char *table;
        const char *cause;
    } cases[] = {
        {"down", url_on_port(pgtest::closed_port()), "smoking", "Connection refused"},
        // The password file holds a wrong password for secret.
        {"auth", server().url("secret"), "smoking", "password authentication failed for user \"secret\""},
        {"pg", server().url(), "nothere", "has no table or view named nothere on its search path"},
        {"noread", server().url("noread"), "smoking", "permission denied for table smoking"},
        {"pw", "postgresql://secret:hunter2" + at, "smoking", "holds a password"},
        {"pwq", "postgresql://secret" + at + "?sslmode=disable&password=hunter2", "smoking", "holds a password"},
        {"noschema", server().url("postgres", "?schema=nowhere"), "smoking", "named smoking in schema nowhere"},
    };
    for (const Case &c : cases) {
        host::Settings s = pgtest::settings_with_pg();
        s.libraries[c.lib] = c.url;
        dmtest::HostFixture fx(s);
        fx.write_work_file("smoking.csv", kSmoking);
        int code = fx.run_driver(std::string("dualmap data=") + c.lib + "." + c.table + kStep);
        EXPECT_GE(code, 1008) << c.lib << "\n" << fx.log();
        EXPECT_NE(fx.log().find(c.cause), std::string::npos) << c.lib << "\n" << fx.log();
        EXPECT_EQ(fx.log().find("hunter2"), std::string::npos) << fx.log();
        // The output goes to the library too: no table when the step failed.
        EXPECT_EQ(fx.run_driver("dualmap data=smoking" + kStep), 0) << c.lib << "\n" << fx.log();
        EXPECT_EQ(fx.run_driver("dualmap data=pg.smoking" + kStep), 0) << c.lib << "\n" << fx.log();
    }
}

// PGPASSWORD comes before the password file, and rights granted count.
TEST(PgFaults, PasswordFromTheEnvironment)
{
    REQUIRE_SERVER();
    ASSERT_EQ(pgtest::load_csv("smoking", "staff text, none int, light int, medium int, heavy int, weight int",
                               kSmoking),
              "");
    ASSERT_EQ(pgtest::sql("GRANT SELECT ON smoking TO secret"), "");
    host::Settings s = pgtest::settings_with_pg();
    s.libraries["auth"] = server().url("secret");
    dmtest::HostFixture fx(s);
    setenv("PGPASSWORD", "right", 1);
    int code = fx.run_driver("dualmap data=auth.smoking" + kStep);
    unsetenv("PGPASSWORD");
    EXPECT_EQ(code, 0) << fx.log();
    EXPECT_GE(fx.run_driver("dualmap data=auth.smoking" + kStep), 1008) << fx.log();
}

// The server ends the step's connection while the cursor is being read:
// the step fails with the server's reason and writes nothing; the next
// step connects again and runs.
TEST(PgFaults, ConnectionLostMidRead)
{
    REQUIRE_SERVER();
    ASSERT_EQ(pgtest::sql("DROP TABLE IF EXISTS lost_out; DROP TABLE IF EXISTS lost;"
                          "CREATE TABLE lost AS SELECT 'a' || i % 3 AS a, 'b' || i % 5 AS b, 'c' || i % 7 AS c"
                          " FROM generate_series(1, 400000) AS i"),
              "");
    ASSERT_EQ(pgtest::load_csv("smoking", "staff text, none int, light int, medium int, heavy int, weight int",
                               kSmoking),
              "");
    dmtest::HostFixture fx(pgtest::settings_with_pg());
    bool killed = false;
    std::thread killer([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!killed && std::chrono::steady_clock::now() < until) {
            auto r = pgtest::rows("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                  " WHERE application_name = 'dualmap' AND query LIKE 'FETCH%'");
            killed = !r.empty() && r[0][0] != "0";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int code = fx.run_driver("dualmap data=pg.lost mca outc=pg.lost_out; tables a b c;");
    killer.join();
    ASSERT_TRUE(killed) << "the step ended before its connection could be ended";
    EXPECT_GE(code, 1008) << fx.log();
    // libpq reports the server's reason when it read it before the socket
    // closed; either way the loss is named.
    EXPECT_NE(fx.log().find("the connection to the server was lost: "), std::string::npos) << fx.log();
    EXPECT_EQ(pgtest::rows("SELECT to_regclass('lost_out') IS NULL"), (std::vector<std::vector<std::string>>{{"t"}}));
    EXPECT_EQ(fx.run_driver("dualmap data=pg.smoking" + kStep), 0) << fx.log();
}

}  // namespace
