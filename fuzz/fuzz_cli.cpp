// Fuzz target: the whole command line. The input is up to eight arguments
// separated by NUL bytes, run as the dualmap command in a scratch folder
// holding a small data set (x) and a program (p.dm). Whatever the
// arguments, the command ends with status 0, 1 or 2 within its time,
// never by a signal (a crash or a sanitizer abort). Arguments naming
// another folder ('/' or "..") are skipped, so a run writes only into the
// scratch folder.
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/scratch_file.h"

namespace {

const std::string &work_dir()
{
    static const std::string dir = [] {
        const std::string name = scratch_folder("cli");
        std::ofstream(std::string(name) + "/x.csv") << "a,b,n\np,w,1\nq,x,2\np,x,1\nq,w,3\nr,y,1\nr,w,2\np,y,1\n";
        std::ofstream(std::string(name) + "/p.dm") << "dualmap data=x; tables a, b; run;\n";
        return name;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 512)
        return 0;
    std::vector<std::string> args{DUALMAP_CLI_PATH};
    std::string arg;
    for (size_t k = 0; k <= size; ++k) {
        if (k == size || data[k] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[k]);
        }
    }
    if (args.size() > 9)
        return 0;
    for (const std::string &a : args) {
        if (&a != &args[0] && (a.find('/') != std::string::npos || a.find("..") != std::string::npos))
            return 0;
    }
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string &dir = work_dir();   // made here, not in each child
    pid_t child = fork();
    if (child < 0)
        std::abort();
    if (child == 0) {
        int null = open("/dev/null", O_RDWR);
        if (null < 0 || chdir(dir.c_str()) != 0)
            _exit(125);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("TMPDIR", dir.c_str(), 1);
        // A sanitized command reports by exit status, which must stand out.
        setenv("ASAN_OPTIONS", "exitcode=99", 1);
        setenv("UBSAN_OPTIONS", "halt_on_error=1:exitcode=99", 1);
        alarm(10);   // a hang ends by SIGALRM, which counts as a failure
        execv(argv[0], argv.data());
        _exit(126);
    }
    int status = 0;
    pid_t waited;
    do   // libFuzzer's own timer interrupts the wait
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != child)
        std::abort();
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 2)
        std::abort();
    return 0;
}
