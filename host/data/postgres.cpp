// PostgreSQL connections, dictionaries and the cursor row source.
//
// The source declares a SCROLL cursor in a read-only transaction and
// fetches batches of rows in binary form: numbers are cast to float8 on
// the server and texts to text, so decoding is a byte swap or a copy.
// The next batch is asked for while the one in hand is decoded.
// Going back to the start of a BY group stays inside the batch in hand
// when it can and otherwise moves the cursor there, so a group is read
// twice without the host holding it.
#include "host/data/postgres.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <endian.h>

#include <libpq-fe.h>

#include "host/data/csv.h"
#include "host/data/values.h"
#include "host/parser/by_list.h"
#include "host/runtime.h"
#include "host/text.h"

namespace host {

namespace {

constexpr int kBatchRows = 10000;
constexpr const char *kFetch = "FETCH FORWARD 10000 FROM dualmap_rows";

struct Result {
    PGresult *res = nullptr;
    explicit Result(PGresult *r) : res(r) {}
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    ~Result() { PQclear(res); }
    bool is(ExecStatusType status) const { return res && PQresultStatus(res) == status; }
};

// libpq's messages come with a severity prefix, tabs and line breaks; a log
// line wants none of them. Lines become clauses.
std::string one_line(const char *text)
{
    std::string out;
    char gap = 0;
    for (const char *p = text ? text : ""; *p; ++p) {
        char c = *p;
        if (c == '\n' || c == '\r') {
            gap = out.empty() ? 0 : ';';
            continue;
        }
        if (c == '\t' || c == ' ') {
            gap = gap ? gap : (out.empty() ? 0 : ' ');
            continue;
        }
        if (gap == ';')
            out += "; ";
        else if (gap)
            out += ' ';
        gap = 0;
        out += c;
    }
    for (const char *prefix : {"ERROR: ", "FATAL: "}) {
        if (out.compare(0, std::strlen(prefix), prefix) == 0)
            out.erase(0, std::strlen(prefix));
    }
    return out.empty() ? "unknown error" : out;
}

std::string result_error(PGconn *conn, const Result &r)
{
    return pg_error(conn, r.res);
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percent_decoded(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct ParsedUrl {
    std::string conninfo;  // what libpq gets
    std::string schema;
    bool password = false;
};

// Splits the URL into what libpq reads and our own schema= parameter, and
// notes a password wherever it hides (user:password@ or password=).
bool parse_url(const std::string &url, ParsedUrl *out)
{
    size_t scheme = url.find("://");
    if (scheme == std::string::npos || !is_postgres_url(url))
        return false;
    size_t query = url.find('?', scheme + 3);
    std::string head = url.substr(0, query);
    size_t slash = head.find('/', scheme + 3);
    std::string authority = head.substr(scheme + 3, slash == std::string::npos ? std::string::npos : slash - scheme - 3);
    size_t at = authority.rfind('@');
    if (at != std::string::npos && authority.substr(0, at).find(':') != std::string::npos)
        out->password = true;
    std::vector<std::string> kept;
    bool has_app = false, has_timeout = false;
    if (query != std::string::npos) {
        std::string rest = url.substr(query + 1);
        size_t start = 0;
        while (start <= rest.size()) {
            size_t amp = rest.find('&', start);
            std::string param = rest.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
            start = amp == std::string::npos ? rest.size() + 1 : amp + 1;
            if (param.empty())
                continue;
            size_t eq = param.find('=');
            std::string key = lower(percent_decoded(param.substr(0, eq)));
            if (key == "password") {
                out->password = true;
            } else if (key == "schema") {
                out->schema = eq == std::string::npos ? std::string() : percent_decoded(param.substr(eq + 1));
            } else {
                has_app = has_app || key == "application_name";
                has_timeout = has_timeout || key == "connect_timeout";
                kept.push_back(param);
            }
        }
    }
    // A name the administrator can find in pg_stat_activity, and no endless
    // wait on a host that does not answer.
    if (!has_app)
        kept.push_back("application_name=dualmap");
    if (!has_timeout)
        kept.push_back("connect_timeout=10");
    out->conninfo = head;
    for (size_t i = 0; i < kept.size(); ++i)
        out->conninfo += (i ? "&" : "?") + kept[i];
    return true;
}

void ignore_notice(void *, const char *) {}

std::string ident(PGconn *conn, const std::string &name)
{
    return pg_identifier(conn, name);
}

std::string qualified(PGconn *conn, const std::string &schema, const std::string &table)
{
    return ident(conn, schema) + "." + ident(conn, table);
}

bool numeric_type(Oid type)
{
    switch (type) {
    case 16:    // bool
    case 20:    // int8
    case 21:    // int2
    case 23:    // int4
    case 700:   // float4
    case 701:   // float8
    case 1700:  // numeric
        return true;
    default:
        return false;
    }
}

// The type of every column of the table (its rows unread), which also
// proves that the role may read it.
bool column_types(PgConn &db, const std::string &table, std::vector<std::string> *names, std::vector<Oid> *types,
                  std::vector<int> *mods, std::string *error)
{
    Result r(PQexec(db.get(), ("SELECT * FROM " + table + " LIMIT 0").c_str()));
    if (!r.is(PGRES_TUPLES_OK)) {
        *error = result_error(db.get(), r);
        return false;
    }
    for (int k = 0; k < PQnfields(r.res); ++k) {
        names->push_back(PQfname(r.res, k));
        types->push_back(PQftype(r.res, k));
        mods->push_back(PQfmod(r.res, k));
    }
    return true;
}

// The expression delivering column name as the row source decodes it:
// float8 for numbers (booleans as 0 and 1), text for everything else.
std::string value_expression(PGconn *conn, const std::string &name, Oid type, bool numeric)
{
    std::string col = ident(conn, name);
    if (!numeric)
        return "(" + col + ")::text";
    return type == 16 ? "(" + col + ")::int4::float8" : "(" + col + ")::float8";
}

class PgSource : public RowSource {
public:
    explicit PgSource(const DataSet &ds) : ds_(ds) {}

    bool start(std::string *error)
    {
        if (!db_.open(ds_.path, error))
            return false;
        PGconn *c = db_.get();
        std::string table = qualified(c, ds_.schema, ds_.table);
        std::vector<std::string> names;
        std::vector<Oid> types;
        std::vector<int> mods;
        if (!column_types(db_, table, &names, &types, &mods, error)) {
            *error = "table " + shown() + ": " + *error;
            return false;
        }
        if (names.size() != ds_.vars.size()) {
            *error = "table " + shown() + " changed its columns while the step ran";
            return false;
        }
        std::vector<std::string> exprs;
        std::string select;
        for (size_t k = 0; k < names.size(); ++k) {
            exprs.push_back(value_expression(c, names[k], types[k], ds_.vars[k].numeric));
            select += (k ? ", " : "") + exprs.back();
        }
        std::string order = order_by(c, exprs);
        // Ties keep the stored order where the relation has one (a view
        // has none), so that data already sorted come as they are stored.
        if (!order.empty()) {
            Result probe(PQexec(c, ("SELECT ctid FROM " + table + " LIMIT 0").c_str()));
            if (probe.is(PGRES_TUPLES_OK))
                order += ", ctid";
        }
        std::string sql = "SELECT " + select + " FROM " + table + order;
        if (!db_.exec("BEGIN READ ONLY", error) ||
            !db_.exec("DECLARE dualmap_rows SCROLL CURSOR FOR " + sql, error)) {
            *error = "table " + shown() + " cannot be read: " + *error;
            return false;
        }
        return true;
    }

    int next(Row *row, std::string *error) override
    {
        if (index_ >= count_) {
            if (at_end_)
                return 0;
            if (!fetch(error))
                return -1;
            if (count_ == 0)
                return 0;
        }
        // Taking in what the server has sent of the next batch keeps it
        // sending instead of waiting on a full socket.
        if (asked_ && index_ % 256 == 0) {
            PQconsumeInput(db_.get());
            alive();
        }
        decode(index_++, row);
        return check(*row, error) ? 1 : -1;
    }

    Mark mark() const override
    {
        uint64_t pos = first_ + static_cast<uint64_t>(index_);
        return Mark{pos, static_cast<long>(pos + 1)};
    }

    bool seek(const Mark &m, std::string *error) override
    {
        if (batch_ && m.offset >= first_ && m.offset <= first_ + static_cast<uint64_t>(count_)) {
            index_ = static_cast<int>(m.offset - first_);
            return true;
        }
        if (asked_)
            PQclear(collect());
        if (!alive()) {
            *error = "table " + shown() + " cannot be read again: the connection to the server was lost: " + reason_;
            return false;
        }
        if (!db_.exec("MOVE ABSOLUTE " + std::to_string(m.offset) + " IN dualmap_rows", error)) {
            *error = "table " + shown() + " cannot be read again: " + *error;
            return false;
        }
        drop_batch();
        first_ = m.offset;
        at_end_ = false;
        return true;
    }

    ~PgSource() override { drop_batch(); }

private:
    std::string shown() const { return ds_.schema + "." + ds_.table; }

    // The sort key of a text column: the text without trailing blanks, or
    // NULL for an --na marker, which the reader takes as missing; markers
    // go to the server as escaped literals.
    std::string text_key(PGconn *conn, const std::string &expr) const
    {
        std::string markers;
        for (const std::string &m : ds_.csv.na) {
            char *literal = PQescapeLiteral(conn, m.data(), m.size());
            if (!literal)
                continue;
            markers += (markers.empty() ? "" : ", ") + std::string(literal);
            PQfreemem(literal);
        }
        const std::string kept = "pg_catalog.rtrim(" + expr + ", ' ')";
        if (markers.empty())
            return kept + " COLLATE \"C\"";
        return "(CASE WHEN pg_catalog.btrim(" + expr + ", E' \\t') IN (" + markers + ") THEN NULL ELSE " + kept +
               " END) COLLATE \"C\"";
    }

    // The server sorts by the BY variables unless the step keeps the stored
    // order: texts bytewise without trailing blanks and missing values
    // first, as the reader compares them.
    std::string order_by(PGconn *conn, const std::vector<std::string> &exprs) const
    {
        const parser::ByList *by = ds_.by;
        if (!by || by->notsorted || by->vars.empty())
            return std::string();
        std::string out;
        for (const parser::ByVariable &b : by->vars) {
            if (b.notsorted)
                return std::string();
            if (b.number < 1 || static_cast<size_t>(b.number) > exprs.size())
                continue;
            size_t k = static_cast<size_t>(b.number - 1);
            std::string key = ds_.vars[k].numeric ? exprs[k] : text_key(conn, exprs[k]);
            out += (out.empty() ? " ORDER BY " : ", ") + key + (b.descending ? " DESC NULLS LAST" : " ASC NULLS FIRST");
        }
        return out;
    }

    // The next batch: the one already asked for, or asked for now. A full
    // batch is followed at once by the request for the one after, so the
    // server reads and sends while the rows in hand are decoded.
    bool fetch(std::string *error)
    {
        uint64_t next_first = first_ + static_cast<uint64_t>(count_);
        drop_batch();
        first_ = next_first;
        PGresult *r = nullptr;
        if (asked_)
            r = collect();
        else if (alive())
            r = PQexecParams(db_.get(), kFetch, 0, nullptr, nullptr, nullptr, nullptr, 1);
        if (!r || PQresultStatus(r) != PGRES_TUPLES_OK) {
            Result owned(r);
            std::string why = reason_.empty() ? result_error(db_.get(), owned) : reason_;
            if (PQstatus(db_.get()) == CONNECTION_BAD)
                why = "the connection to the server was lost: " + why;
            *error = "table " + shown() + ", after row " + std::to_string(first_) + ": " + why;
            return false;
        }
        batch_ = r;
        count_ = PQntuples(r);
        at_end_ = count_ < kBatchRows;
        if (!at_end_ && alive()) {
            asked_ = PQsendQueryParams(db_.get(), kFetch, 0, nullptr, nullptr, nullptr, nullptr, 1) == 1;
            if (!asked_)
                keep_reason();
        }
        return true;
    }

    // A connection lost between requests reports why when it is noticed;
    // the request that fails later would only say that it is gone.
    void keep_reason()
    {
        if (reason_.empty())
            reason_ = db_.message();
    }

    bool alive()
    {
        if (PQstatus(db_.get()) != CONNECTION_BAD)
            return true;
        keep_reason();
        return false;
    }

    // The answer to the batch asked for ahead (null when there is none).
    PGresult *collect()
    {
        asked_ = false;
        PGresult *r = PQgetResult(db_.get());
        while (PGresult *more = PQgetResult(db_.get()))
            PQclear(more);
        return r;
    }

    void drop_batch()
    {
        PQclear(batch_);
        batch_ = nullptr;
        index_ = count_ = 0;
    }

    void decode(int i, Row *row) const
    {
        size_t n = ds_.vars.size();
        row->num.resize(n);
        row->text.resize(n);
        for (size_t k = 0; k < n; ++k) {
            int c = static_cast<int>(k);
            bool null = PQgetisnull(batch_, i, c);
            const char *bytes = PQgetvalue(batch_, i, c);
            if (ds_.vars[k].numeric) {
                if (null || PQgetlength(batch_, i, c) != 8) {
                    row->num[k] = missing_value();
                    continue;
                }
                uint64_t bits;
                std::memcpy(&bits, bytes, 8);
                bits = be64toh(bits);
                std::memcpy(&row->num[k], &bits, 8);
            } else if (null) {
                row->text[k].clear();
            } else {
                row->text[k].assign(bytes, static_cast<size_t>(PQgetlength(batch_, i, c)));
                if (is_na_cell(row->text[k], ds_.csv))
                    row->text[k].clear();
            }
        }
    }

    // Values the dictionary did not foresee: a number that is not finite,
    // a text grown longer since the lengths were taken.
    bool check(const Row &row, std::string *error) const
    {
        for (size_t k = 0; k < ds_.vars.size(); ++k) {
            const Variable &v = ds_.vars[k];
            bool bad = v.numeric ? !missing_kind(row.num[k]) && !std::isfinite(row.num[k])
                                 : static_cast<int>(row.text[k].size()) > v.length;
            if (bad) {
                *error = "table " + shown() + ", row " + std::to_string(first_ + static_cast<uint64_t>(index_)) +
                         ", column " + std::to_string(k + 1) + " (" + written_name(v.name) + "): " +
                         (v.numeric ? "the value is not a finite number"
                                    : "the value is longer than " + std::to_string(v.length) +
                                          " bytes, the variable's length");
                return false;
            }
        }
        return true;
    }

    const DataSet &ds_;
    PgConn db_;
    PGresult *batch_ = nullptr;
    uint64_t first_ = 0;     // the row ordinal of the batch's first row
    int index_ = 0, count_ = 0;
    bool at_end_ = false;    // the cursor has no rows after this batch
    bool asked_ = false;     // the next batch is on its way
    std::string reason_;     // why the connection broke, when it did early
};

}  // namespace

std::string pg_identifier(pg_conn *conn, const std::string &name)
{
    char *quoted = PQescapeIdentifier(conn, name.data(), name.size());
    if (!quoted)
        return std::string();
    std::string out(quoted);
    PQfreemem(quoted);
    return out;
}

std::string pg_error(pg_conn *conn, const pg_result *res)
{
    const char *primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary && *primary)
        return primary;
    return one_line(PQerrorMessage(conn));
}

bool check_postgres_url(const std::string &lib, const std::string &url, std::string *error)
{
    ParsedUrl parsed;
    if (!parse_url(url, &parsed)) {
        *error = "library " + lib + " is not a PostgreSQL URL";
        return false;
    }
    if (parsed.password) {
        *error = "library " + lib + ": the PostgreSQL URL holds a password, which is not accepted on the command "
                 "line; give it in PGPASSWORD or ~/.pgpass instead";
        return false;
    }
    return true;
}

PgConn::~PgConn()
{
    PQfinish(conn_);
}

bool PgConn::open(const std::string &url, std::string *error)
{
    ParsedUrl parsed;
    if (!parse_url(url, &parsed) || parsed.password) {
        *error = "the library is not a PostgreSQL URL without a password";
        return false;
    }
    schema_ = parsed.schema;
    std::string why;
    if (!postgres_library_loaded(&why)) {
        *error = "cannot connect to PostgreSQL: " + why;
        return false;
    }
    conn_ = PQconnectdb(parsed.conninfo.c_str());
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        *error = "cannot connect to PostgreSQL: " + (conn_ ? one_line(PQerrorMessage(conn_)) : "out of memory");
        return false;
    }
    PQsetNoticeProcessor(conn_, ignore_notice, nullptr);
    // Texts arrive as the server stores them, so that their byte lengths
    // are the ones the server measured.
    const char *encoding = PQparameterStatus(conn_, "server_encoding");
    if (encoding && PQsetClientEncoding(conn_, encoding) != 0) {
        *error = "cannot use the server's encoding " + std::string(encoding) + ": " + message();
        return false;
    }
    return true;
}

bool PgConn::exec(const std::string &sql, std::string *error)
{
    Result r(PQexec(conn_, sql.c_str()));
    if (!r.is(PGRES_COMMAND_OK) && !r.is(PGRES_TUPLES_OK)) {
        *error = result_error(conn_, r);
        return false;
    }
    return true;
}

std::string PgConn::message() const
{
    return conn_ ? one_line(PQerrorMessage(conn_)) : "no connection";
}

bool read_postgres_dictionary(DataSet *ds, std::string *error)
{
    PgConn db;
    if (!db.open(ds->path, error))
        return false;
    PGconn *c = db.get();
    const char *find =
        "SELECT n.nspname, c.relname FROM pg_catalog.pg_class c"
        " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
        " WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') AND lower(c.relname) = lower($2)"
        " AND CASE WHEN $1 = '' THEN pg_catalog.pg_table_is_visible(c.oid) ELSE n.nspname = $1 END"
        " ORDER BY c.relname = $2 DESC, c.relname LIMIT 1";
    const char *params[2] = {db.schema().c_str(), ds->table.c_str()};
    Result found(PQexecParams(c, find, 2, nullptr, params, nullptr, nullptr, 0));
    if (!found.is(PGRES_TUPLES_OK)) {
        *error = "cannot list the tables of the database: " + result_error(c, found);
        return false;
    }
    if (PQntuples(found.res) == 0) {
        *error = "the PostgreSQL database has no table or view named " + ds->table +
                 (db.schema().empty() ? " on its search path" : " in schema " + db.schema());
        return false;
    }
    ds->schema = PQgetvalue(found.res, 0, 0);
    ds->table = PQgetvalue(found.res, 0, 1);
    std::string table = qualified(c, ds->schema, ds->table);
    std::vector<std::string> names;
    std::vector<Oid> types;
    std::vector<int> mods;
    if (!column_types(db, table, &names, &types, &mods, error)) {
        *error = "table " + ds->schema + "." + ds->table + ": " + *error;
        return false;
    }
    if (names.empty()) {
        *error = "table " + ds->schema + "." + ds->table + " has no columns";
        return false;
    }
    Result enc(PQexec(c, "SELECT pg_catalog.pg_encoding_max_length("
                         "pg_catalog.pg_char_to_encoding(pg_catalog.current_setting('server_encoding')))"));
    bool single_byte = enc.is(PGRES_TUPLES_OK) && std::strcmp(PQgetvalue(enc.res, 0, 0), "1") == 0;
    // A declared length counts characters: it bounds the bytes only where a
    // character is one byte. Other texts are measured in one pass.
    std::string measure;
    std::vector<size_t> measured;
    ds->vars.clear();
    for (size_t k = 0; k < names.size(); ++k) {
        Variable v;
        v.name = names[k];
        v.number = static_cast<int>(k) + 1;
        v.numeric = numeric_type(types[k]);
        if (!v.numeric) {
            bool declared = (types[k] == 1042 || types[k] == 1043) && mods[k] >= 5;
            if (declared && single_byte) {
                v.length = std::min(mods[k] - 4, 32767);
            } else {
                measure += (measured.empty() ? "" : ", ") +
                           ("max(octet_length(" + value_expression(c, names[k], types[k], false) + "))");
                measured.push_back(k);
            }
        }
        ds->vars.push_back(v);
    }
    if (measured.empty())
        return true;
    Result lengths(PQexec(c, ("SELECT " + measure + " FROM " + table).c_str()));
    if (!lengths.is(PGRES_TUPLES_OK)) {
        *error = "table " + ds->schema + "." + ds->table + " cannot be read: " + result_error(c, lengths);
        return false;
    }
    for (size_t i = 0; i < measured.size(); ++i) {
        Variable &v = ds->vars[measured[i]];
        long longest = std::atol(PQgetvalue(lengths.res, 0, static_cast<int>(i)));
        if (longest > 32767) {
            *error = "table " + ds->schema + "." + ds->table + ", column " + written_name(v.name) + " holds a value of " +
                     std::to_string(longest) + " bytes; texts may have at most 32767";
            return false;
        }
        v.length = static_cast<int>(std::max(1L, longest));
    }
    return true;
}

std::unique_ptr<RowSource> open_postgres_source(const DataSet &ds, std::string *error)
{
    auto source = std::make_unique<PgSource>(ds);
    if (!source->start(error))
        return nullptr;
    return source;
}

}  // namespace host
