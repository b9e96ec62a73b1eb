// Test support: a host session with its log captured in memory, and a way
// to run module code as one procedure step so host_end_procedure comes back
// to the test instead of ending the program.
#ifndef DUALMAP_TESTS_MODULE_HARNESS_H
#define DUALMAP_TESTS_MODULE_HARNESS_H

#include <functional>
#include <string>
#include <vector>

#include "host/runtime.h"
#include "module/com.h"
#include <cstring>

namespace dmtest {

// Settings for tests: log captured, the listing in a file of a fresh
// temporary WORK directory.
host::Settings test_settings();

// The whole content of the file at path ("" when it cannot be read).
std::string file_text(const std::string &path);

// The names in the folder dir, sorted, without "." and ".." (none when it
// cannot be read).
std::vector<std::string> files_in(const std::string &dir);

class HostFixture {
public:
    explicit HostFixture(host::Settings settings = test_settings());

    // The state record of the step run_step runs (valid inside its body and after).
    COM *com() const;
    ~HostFixture();

    host::Session &session() { return session_; }
    const std::string &work_dir() const { return work_dir_; }

    // Everything the log received so far.
    std::string log() const;

    // Everything the listing received so far (tables and the procedure's
    // own listing lines).
    std::string listing() const;

    // Writes DIR/NAME with the given content into the WORK directory.
    void write_work_file(const std::string &name, const std::string &content) const;

    // Runs fn as the body of one procedure step with `statements` as the
    // step's text: the module's host pointer is set, a zeroed procedure
    // state record and environment block sit in the per-procedure slots.
    // Returns the code given to host_end_procedure, or -1 when fn returned.
    int run_step(const std::function<void()> &fn, const std::string &statements = "");

    // Runs the module's procedure driver on one step's statements, as the
    // command does; returns the step's end code.
    int run_driver(const std::string &statements);

    // The environment block of the step run_step runs.
    unsigned char *env() { return env_; }

private:
    COM com_{};
    unsigned char env_[DMAP_ENV_SIZE]{};
    std::string work_dir_;
    host::Session session_;
};

}  // namespace dmtest

#endif
