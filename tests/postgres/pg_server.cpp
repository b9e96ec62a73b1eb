// The test server: initdb, pg_ctl start on a free port, a database and
// roles for the tests, and pg_ctl stop from a gtest environment.
#include "tests/postgres/pg_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <glob.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <libpq-fe.h>

#include "host/data/reader.h"
#include "host/data/values.h"
#include "host/parser/by_list.h"

namespace pgtest {

namespace {

// Shared by every helper here: start fills dir and port, SetUp records up and why, and stop clears
// dir and up, so later calls see that no server is left.
Server the_server;
// Set only once pg_ctl start succeeded, so stop never runs pg_ctl on a cluster that initdb failed
// to make.
bool running = false;  // pg_ctl started the server

// glob returns matches sorted, and the last one is kept with its trailing "/initdb" cut off. With
// no match the result is empty, and start reports that.
std::string bin_dir()
{
    glob_t g{};
    std::string dir;
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) == 0 && g.gl_pathc > 0) {
        dir = g.gl_pathv[g.gl_pathc - 1];
        dir = dir.substr(0, dir.rfind('/'));
    }
    globfree(&g);
    return dir;
}

// Runs a PostgreSQL program, as the postgres user when we are root.
bool run(const std::string &command, std::string *why)
{
    std::string line = geteuid() == 0 ? "runuser -u postgres -- " + command : command;
    // std::system returns the raw wait status, so any nonzero value, including a failed shell,
    // counts as failure.
    int rc = std::system(line.c_str());
    if (rc != 0)
        *why = "'" + line + "' failed (status " + std::to_string(rc) + ")";
    return rc == 0;
}

bool exec_as_postgres(const std::string &db, const std::string &statements, std::string *why)
{
    std::string info = "host=127.0.0.1 port=" + std::to_string(the_server.port) + " user=postgres dbname=" + db;
    PGconn *c = PQconnectdb(info.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PQsetNoticeProcessor(c, [](void *, const char *) {}, nullptr);
        PGresult *r = PQexec(c, statements.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
    }
    // Covers both a failed connection and a failed statement; either way libpq holds the message.
    if (!ok)
        *why = PQerrorMessage(c);
    // PQfinish runs even when the connection failed, because PQconnectdb still allocated the
    // PGconn.
    PQfinish(c);
    return ok;
}

bool start(std::string *why)
{
    std::string bin = bin_dir();
    if (bin.empty()) {
        *why = "no PostgreSQL server programs under /usr/lib/postgresql";
        return false;
    }
    // mkdtemp rewrites the XXXXXX in place, so tmpl then holds the directory's path.
    char tmpl[] = "/tmp/dualmap-pg-XXXXXX";
    if (!mkdtemp(tmpl)) {
        *why = "cannot make a temporary directory";
        return false;
    }
    the_server.dir = tmpl;
    // The directory goes to the postgres user so initdb, run through runuser, can create data
    // inside it.
    if (geteuid() == 0) {
        struct passwd *pw = getpwnam("postgres");
        if (!pw || chown(tmpl, pw->pw_uid, pw->pw_gid) != 0) {
            *why = "the postgres user is needed to run the server as root";
            return false;
        }
    }
    // The port is chosen before initdb because it is written into postgresql.conf below.
    the_server.port = closed_port();
    std::string data = the_server.dir + "/data";
    // Trust for all at first; pg_hba.conf is replaced right after. -N skips syncing the files to
    // disk.
    if (!run(bin + "/initdb -D " + data + " -U postgres -A trust -E UTF8 --locale=C -N > " + the_server.dir +
                 "/initdb.log 2>&1",
             why))
        return false;
    {
        // These lines are appended, and later settings in postgresql.conf win, so they override
        // initdb's defaults.
        std::ofstream conf(data + "/postgresql.conf", std::ios::app);
        conf << "listen_addresses = '127.0.0.1'\nport = " << the_server.port << "\nunix_socket_directories = '"
             << the_server.dir << "'\nfsync = off\npassword_encryption = 'scram-sha-256'\n";
        // The first matching line wins: postgres from loopback needs no password, every other role
        // there must give a SCRAM password, and the local socket is trusted.
        std::ofstream hba(data + "/pg_hba.conf", std::ios::trunc);
        hba << "local all all trust\nhost all postgres 127.0.0.1/32 trust\n"
               "host all all 127.0.0.1/32 scram-sha-256\n";
        // Checks the stream states after all writes; a failed open or write leaves a stream false.
        if (!conf || !hba) {
            *why = "cannot configure the cluster in " + data;
            return false;
        }
    }
    // -w waits, here up to 60 seconds, until the server accepts connections.
    if (!run(bin + "/pg_ctl -D " + data + " -l " + the_server.dir + "/server.log -w -t 60 start > /dev/null", why))
        return false;
    // Set before the setup SQL, so stop still shuts the server down if CREATE DATABASE or a role
    // fails.
    running = true;
    // The database is made from the postgres database because dmtest does not exist yet. Roles are
    // cluster-wide, so creating them in dmtest is enough.
    if (!exec_as_postgres("postgres", "CREATE DATABASE dmtest", why) ||
        !exec_as_postgres("dmtest",
                          "CREATE ROLE secret LOGIN PASSWORD 'right';"
                          "CREATE ROLE noread LOGIN PASSWORD 'pw';",
                          why))
        return false;
    return true;
}

// Called from TearDown and again at exit; after the first call dir is empty and it returns at
// once.
void stop()
{
    if (the_server.dir.empty())
        return;
    std::string ignored;
    if (running)
        run(bin_dir() + "/pg_ctl -D " + the_server.dir + "/data -m immediate -w stop > /dev/null 2>&1", &ignored);
    the_server.up = running = false;
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing, which matters when called from
    // a destructor.
    std::filesystem::remove_all(the_server.dir, ec);
    the_server.dir.clear();
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        the_server.up = start(&the_server.why);
        if (!the_server.up)
            return;
        // Passwords come from a password file of our own, never the user's.
        std::string passfile = the_server.dir + "/pgpass";
        std::ofstream pass(passfile);
        pass << "127.0.0.1:" << the_server.port << ":*:noread:pw\n127.0.0.1:" << the_server.port
             << ":*:secret:wrong\n";
        pass.close();
        // libpq ignores a password file that others can read, so 0600 is required.
        chmod(passfile.c_str(), 0600);
        setenv("PGPASSFILE", passfile.c_str(), 1);
        // A PGPASSWORD set outside the tests would otherwise supply a password the file does not.
        unsetenv("PGPASSWORD");
    }
    void TearDown() override { stop(); }
};

// Stops the server also when the program leaves without TearDown.
struct StopAtExit {
    ~StopAtExit() { stop(); }
} stop_at_exit;

::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new Environment);

// No quote handling: "a,,b" gives {"a","","b"}, and an empty line gives one empty cell.
std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ',')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Trims spaces only: "  ab " gives "ab", and all spaces gives "".
std::string trimmed(const std::string &s)
{
    size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

std::string Server::url(const std::string &user, const std::string &query) const
{
    return "postgresql://" + user + "@127.0.0.1:" + std::to_string(port) + "/dmtest" + query;
}

const Server &server()
{
    return the_server;
}

std::string sql(const std::string &statements)
{
    std::string why;
    return exec_as_postgres("dmtest", statements, &why) ? std::string() : why;
}

// A failed connection also ends in the error branch, since PQresultStatus of a null result is
// PGRES_FATAL_ERROR.
std::vector<std::vector<std::string>> rows(const std::string &query)
{
    std::string info = "host=127.0.0.1 port=" + std::to_string(the_server.port) + " user=postgres dbname=dmtest";
    PGconn *c = PQconnectdb(info.c_str());
    PGresult *r = PQexec(c, query.c_str());
    std::vector<std::vector<std::string>> out;
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        out.push_back({"(" + std::string(PQerrorMessage(c)) + ")"});
    } else {
        for (int i = 0; i < PQntuples(r); ++i) {
            out.emplace_back();
            for (int k = 0; k < PQnfields(r); ++k)
                out.back().push_back(PQgetisnull(r, i, k) ? "NULL" : PQgetvalue(r, i, k));
        }
    }
    PQclear(r);
    PQfinish(c);
    return out;
}

// The first getline skips the header. Quotes are doubled, so o'k becomes 'o''k'. All statements go
// in one PQexec, so one failure leaves no partial table.
std::string load_csv(const std::string &name, const std::string &columns, const std::string &csv)
{
    std::string statements = "DROP TABLE IF EXISTS " + name + " CASCADE; CREATE TABLE " + name + " (" + columns + ");";
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        std::string values;
        for (const std::string &cell : split(line)) {
            std::string quoted = "'";
            for (char c : cell)
                quoted += c == '\'' ? std::string("''") : std::string(1, c);
            values += (values.empty() ? "" : ", ") + (cell.empty() ? std::string("NULL") : quoted + "'");
        }
        statements += "INSERT INTO " + name + " VALUES (" + values + ");";
    }
    return sql(statements);
}

std::string compare_csv_files(const std::string &a, const std::string &b)
{
    std::ifstream fa(a), fb(b);
    if (!fa || !fb)
        return "cannot open " + (fa ? b : a);
    std::string la, lb;
    for (int line = 1;; ++line) {
        bool ga = static_cast<bool>(std::getline(fa, la)), gb = static_cast<bool>(std::getline(fb, lb));
        if (!ga || !gb)
            return ga == gb ? std::string() : "one file ends at line " + std::to_string(line);
        std::vector<std::string> ca = split(la), cb = split(lb);
        if (ca.size() != cb.size())
            return "line " + std::to_string(line) + ": " + la + " / " + lb;
        for (size_t k = 0; k < ca.size(); ++k) {
            char *ea = nullptr, *eb = nullptr;
            double x = std::strtod(ca[k].c_str(), &ea), y = std::strtod(cb[k].c_str(), &eb);
            // A cell is a number only if strtod consumed all of it in both files.
            bool numbers = !ca[k].empty() && !cb[k].empty() && *ea == 0 && *eb == 0;
            // Relative tolerance with a floor of 1: 0 and 1e-13 agree, 0 and 2e-12 do not, and
            // 1000000 and 1000000.0000001 agree (1e-7 <= 1e-6).
            bool same = numbers ? std::fabs(x - y) <= 1e-12 * std::max({1.0, std::fabs(x), std::fabs(y)})
                                : ca[k] == cb[k];
            if (!same)
                return "line " + std::to_string(line) + ", cell " + std::to_string(k + 1) + ": " + ca[k] + " / " + cb[k];
        }
    }
}

int closed_port()
{
    // Binding port 0 lets the kernel pick a free port; closing the socket frees it, so nothing
    // listens there. If bind or getsockname fails, 0 is returned.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

host::Settings settings_with_pg()
{
    host::Settings s = dmtest::test_settings();
    s.libraries["PG"] = the_server.url();
    return s;
}

std::string groups(dmtest::HostFixture &fx, const std::string &name, const std::vector<std::string> &by,
                   bool notsorted, const std::string &var)
{
    std::string error, out;
    host::DataLibraries &data = fx.session().data();
    host::DataSet *ds = data.open_input(name, false, &error);
    if (!ds)
        return "error: " + error;
    host::parser::ByList list;
    list.notsorted = notsorted;
    for (const std::string &b : by) {
        // A leading '-' marks DESCENDING and is cut off before the lookup.
        bool desc = !b.empty() && b[0] == '-';
        const host::Variable *v = ds->find(desc ? b.substr(1) : b);
        if (!v)
            return "error: no BY variable " + b;
        list.vars.push_back({v->number, desc, notsorted});
    }
    const host::Variable *v = ds->find(var);
    if (!v)
        return "error: no variable " + var;
    // Variable numbers start at 1, while the row arrays start at 0.
    size_t k = static_cast<size_t>(v->number - 1);
    ds->by = by.empty() ? nullptr : &list;
    host::DataReader *reader = host::reader_of(*ds, &error);
    int got = 0;
    // next_group gives 1 for each new group; the loop ends at 0 or, on an error, a negative value
    // that is reported below.
    while (reader && (got = reader->next_group(&error)) == 1) {
        std::string first, second;
        for (std::string *pass : {&first, &second}) {
            const host::Row *row = nullptr;
            // read gives 0 with a null row at the group's end.
            while (reader->read(&row, &error) == 0 && row)
                *pass += (pass->empty() ? "" : ",") +
                         (v->numeric ? host::shortest_number(row->num[k]) : trimmed(row->text[k]));
            // Only the first pass rewinds; the second pass must then produce the same values,
            // which checks rewind_group.
            if (pass == &first && !reader->rewind_group(&error))
                break;
        }
        if (first != second)
            return "error: the second pass read " + second + " instead of " + first;
        // For example, two groups give "k=1:a,b|k=2:c".
        out += (out.empty() ? "" : "|") + reader->by_line() + ":" + first;
    }
    if (!reader || got < 0)
        out += "error: " + error;
    // Ends the step, which releases what open_input and reader_of set up, before the next call
    // opens data again.
    data.end_step();
    return out;
}

}  // namespace pgtest
