// The PostgreSQL client library, loaded when a PostgreSQL library is first
// used rather than when dualmap starts.
//
// libpq brings some twenty libraries with it (TLS, Kerberos, LDAP), whose
// loading and relocation cost every run several milliseconds, most of a
// small analysis's time, although few runs read PostgreSQL. The functions
// below stand for the libpq functions the host calls, with the signatures
// of libpq-fe.h, and forward to the library opened on first use. Before it
// is open no connection exists, so the answers given without it (a null
// connection or result, a failed status) are the ones libpq gives for a
// null connection.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include <libpq-fe.h>

#include "host/data/postgres.h"

namespace host {

namespace {

// The library's name with its ABI version, as a program linked with it asks.
constexpr const char *kLibpq = "libpq.so.5";

struct Loaded {
    void *handle = nullptr;
    std::string error;  // why it could not be opened
};

const Loaded &libpq()
{
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        loaded.handle = dlopen(kLibpq, RTLD_NOW | RTLD_LOCAL);
        if (!loaded.handle) {
            const char *why = dlerror();
            loaded.error = why ? why : "unknown reason";
        }
    });
    return loaded;
}

}  // namespace

bool postgres_library_loaded(std::string *error)
{
    const Loaded &loaded = libpq();
    if (loaded.handle)
        return true;
    *error = "the PostgreSQL client library " + std::string(kLibpq) + " cannot be loaded (" + loaded.error +
             "); install PostgreSQL's client library (libpq)";
    return false;
}

}  // namespace host

// The address of libpq's function name; null without the library.
static void *libpq_symbol(const char *name)
{
    const host::Loaded &loaded = host::libpq();
    return loaded.handle ? dlsym(loaded.handle, name) : nullptr;
}

// Each stand-in looks its function up once.
#define DUALMAP_PQ_CALL(name, args, absent)                                                   \
    static const auto real = reinterpret_cast<decltype(&::name)>(libpq_symbol(#name)); \
    if (!real)                                                                                \
        return absent;                                                                        \
    return real args;

extern "C" {

PGconn *PQconnectdb(const char *conninfo)
{
    DUALMAP_PQ_CALL(PQconnectdb, (conninfo), nullptr)
}

void PQfinish(PGconn *conn)
{
    DUALMAP_PQ_CALL(PQfinish, (conn), void())
}

ConnStatusType PQstatus(const PGconn *conn)
{
    DUALMAP_PQ_CALL(PQstatus, (conn), CONNECTION_BAD)
}

char *PQerrorMessage(const PGconn *conn)
{
    static char absent[] = "the PostgreSQL client library is not loaded\n";
    DUALMAP_PQ_CALL(PQerrorMessage, (conn), absent)
}

PQnoticeProcessor PQsetNoticeProcessor(PGconn *conn, PQnoticeProcessor proc, void *arg)
{
    DUALMAP_PQ_CALL(PQsetNoticeProcessor, (conn, proc, arg), nullptr)
}

const char *PQparameterStatus(const PGconn *conn, const char *paramName)
{
    DUALMAP_PQ_CALL(PQparameterStatus, (conn, paramName), nullptr)
}

int PQsetClientEncoding(PGconn *conn, const char *encoding)
{
    DUALMAP_PQ_CALL(PQsetClientEncoding, (conn, encoding), -1)
}

PGresult *PQexec(PGconn *conn, const char *query)
{
    DUALMAP_PQ_CALL(PQexec, (conn, query), nullptr)
}

PGresult *PQexecParams(PGconn *conn, const char *command, int nParams, const Oid *paramTypes,
                       const char *const *paramValues, const int *paramLengths, const int *paramFormats,
                       int resultFormat)
{
    DUALMAP_PQ_CALL(PQexecParams,
                    (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat),
                    nullptr)
}

int PQsendQueryParams(PGconn *conn, const char *command, int nParams, const Oid *paramTypes,
                      const char *const *paramValues, const int *paramLengths, const int *paramFormats,
                      int resultFormat)
{
    DUALMAP_PQ_CALL(PQsendQueryParams,
                    (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat), 0)
}

PGresult *PQgetResult(PGconn *conn)
{
    DUALMAP_PQ_CALL(PQgetResult, (conn), nullptr)
}

int PQconsumeInput(PGconn *conn)
{
    DUALMAP_PQ_CALL(PQconsumeInput, (conn), 0)
}

int PQputCopyData(PGconn *conn, const char *buffer, int nbytes)
{
    DUALMAP_PQ_CALL(PQputCopyData, (conn, buffer, nbytes), -1)
}

int PQputCopyEnd(PGconn *conn, const char *errormsg)
{
    DUALMAP_PQ_CALL(PQputCopyEnd, (conn, errormsg), -1)
}

void PQclear(PGresult *res)
{
    DUALMAP_PQ_CALL(PQclear, (res), void())
}

ExecStatusType PQresultStatus(const PGresult *res)
{
    DUALMAP_PQ_CALL(PQresultStatus, (res), PGRES_FATAL_ERROR)
}

char *PQresultErrorField(const PGresult *res, int fieldcode)
{
    DUALMAP_PQ_CALL(PQresultErrorField, (res, fieldcode), nullptr)
}

int PQntuples(const PGresult *res)
{
    DUALMAP_PQ_CALL(PQntuples, (res), 0)
}

int PQnfields(const PGresult *res)
{
    DUALMAP_PQ_CALL(PQnfields, (res), 0)
}

char *PQfname(const PGresult *res, int field_num)
{
    DUALMAP_PQ_CALL(PQfname, (res, field_num), nullptr)
}

Oid PQftype(const PGresult *res, int field_num)
{
    DUALMAP_PQ_CALL(PQftype, (res, field_num), 0)
}

int PQfmod(const PGresult *res, int field_num)
{
    DUALMAP_PQ_CALL(PQfmod, (res, field_num), -1)
}

char *PQgetvalue(const PGresult *res, int tup_num, int field_num)
{
    DUALMAP_PQ_CALL(PQgetvalue, (res, tup_num, field_num), nullptr)
}

int PQgetlength(const PGresult *res, int tup_num, int field_num)
{
    DUALMAP_PQ_CALL(PQgetlength, (res, tup_num, field_num), 0)
}

int PQgetisnull(const PGresult *res, int tup_num, int field_num)
{
    DUALMAP_PQ_CALL(PQgetisnull, (res, tup_num, field_num), 1)
}

void PQfreemem(void *ptr)
{
    DUALMAP_PQ_CALL(PQfreemem, (ptr), void())
}

char *PQescapeLiteral(PGconn *conn, const char *str, size_t len)
{
    DUALMAP_PQ_CALL(PQescapeLiteral, (conn, str, len), nullptr)
}

char *PQescapeIdentifier(PGconn *conn, const char *str, size_t len)
{
    DUALMAP_PQ_CALL(PQescapeIdentifier, (conn, str, len), nullptr)
}

}  // extern "C"
