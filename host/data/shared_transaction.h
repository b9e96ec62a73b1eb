// A step's output data sets in one database share one transaction: each
// writer joins it and leaves it, and the last to leave ends it, committing
// only when every writer succeeded. SQLite files and PostgreSQL databases
// both follow this; Conn is their connection, with
// bool exec(const std::string &sql, std::string *why).
#ifndef DUALMAP_HOST_DATA_SHARED_TRANSACTION_H
#define DUALMAP_HOST_DATA_SHARED_TRANSACTION_H

#include <string>

namespace host {

// A writer leaves; the last one commits, or rolls back when any failed.
// False with *error = saving + the cause when the commit failed.
template <class Conn>
bool leave_shared_transaction(Conn &conn, int &writers, bool &failed, bool success,
                              const std::string &saving, std::string *error)
{
    if (writers <= 0)
        return true;
    failed = failed || !success;
    if (--writers > 0)
        return true;
    std::string why;
    if (failed) {
        conn.exec("ROLLBACK", &why);
        return true;
    }
    if (!conn.exec("COMMIT", &why)) {
        *error = saving + why;
        conn.exec("ROLLBACK", &why);
        return false;
    }
    return true;
}

}  // namespace host

#endif
