// Test support: building SQLite library files for tests that read them.
#ifndef DUALMAP_TESTS_SUPPORT_SQLITE_FILE_H
#define DUALMAP_TESTS_SUPPORT_SQLITE_FILE_H

#include <string>

namespace dmtest {

// Opens (creating if needed) the SQLite file at path and runs sql on it;
// a file that cannot be opened or SQL that fails fails the calling test.
void run_sql(const std::string &path, const std::string &sql);

}  // namespace dmtest

#endif
