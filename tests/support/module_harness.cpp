// Test host sessions: a temporary WORK directory, a captured log, and the
// module's objects bound to the session as the command binds the library.
#include "tests/support/module_harness.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/log.h"
#include "host/steps.h"
#include "module/module.h"

namespace dmtest {

namespace {

struct StepBody {
    const std::function<void()> *fn;
};

void run_body(void *arg)
{
    (*static_cast<StepBody *>(arg)->fn)();
}

}  // namespace

host::Settings test_settings()
{
    host::Settings s;
    char tmpl[] = "/tmp/dualmap-test-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir)
        std::abort();
    s.work_dir = dir;
    s.log_file = std::string(dir) + "/test.log";
    s.listing_file = std::string(dir) + "/test.lst";
    s.tmp_dir = dir;
    s.progress_after = -1;  // a test binary run by hand on a terminal prints only what the test does
    return s;
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                out.push_back(name);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

HostFixture::HostFixture(host::Settings settings)
    : work_dir_(settings.work_dir), session_(std::move(settings))
{
    session_.log().capture(true);
    mcn_main(session_.context(), nullptr);
}

HostFixture::~HostFixture()
{
    std::error_code ec;
    if (work_dir_.rfind("/tmp/dualmap-test-", 0) == 0)
        std::filesystem::remove_all(work_dir_, ec);
}

COM *HostFixture::com() const
{
    return const_cast<COM *>(&com_);
}

std::string HostFixture::log() const
{
    return const_cast<host::Session &>(session_).log().captured();
}

std::string HostFixture::listing() const
{
    return file_text(session_.settings().listing_file);
}

void HostFixture::write_work_file(const std::string &name, const std::string &content) const
{
    std::ofstream out(work_dir_ + "/" + name, std::ios::binary);
    out << content;
}

int HostFixture::run_step(const std::function<void()> &fn, const std::string &statements)
{
    // The procedure state record and environment block live in the fixture,
    // as the driver's frame and host_alloc would hold them, so a test can
    // inspect them after the step.
    std::function<void()> wrapped = [&] {
        std::memset(env_, 0, sizeof env_);
        std::memset(&com_, 0, sizeof com_);
        host_set_proc_slot(HOST_SLOT_ENV, env_);
        host_set_proc_slot(HOST_SLOT_COM, &com_);
        fn();
    };
    StepBody body{&wrapped};
    return host::run_as_step(session_, &run_body, &body, statements, 1, 1);
}

int HostFixture::run_driver(const std::string &statements)
{
    return host::run_procedure_step(session_, &dmap_driver, statements, 1, 1);
}

}  // namespace dmtest
