// Running the SVG-to-PNG converter on one plot.
#include "host/output/png_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/files.h"

extern char **environ;

namespace host::output {

namespace {

// At most this much of the converter's messages is kept for the error.
constexpr size_t kMessageLimit = 4096;

// A descriptor closed when it goes out of scope.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// The image size of svg: its viewBox's width and height rounded up; false
// when it has no readable viewBox.
bool image_size(const std::string &svg, long *width, long *height)
{
    const size_t at = svg.find("viewBox=\"");
    double x = 0, y = 0, w = 0, h = 0;
    if (at == std::string::npos ||
        std::sscanf(svg.c_str() + at + 9, "%lf %lf %lf %lf", &x, &y, &w, &h) != 4 || !(w >= 1 && w < 1e6) ||
        !(h >= 1 && h < 1e6))
        return false;
    *width = static_cast<long>(std::ceil(w));
    *height = static_cast<long>(std::ceil(h));
    return true;
}

// Everything readable from fd up to its end, kept to kMessageLimit bytes.
std::string read_to_end(int fd)
{
    std::string out;
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return out;
        if (out.size() < kMessageLimit)
            out.append(buf, static_cast<size_t>(n));
    }
}

// The first line of the converter's messages, for the user.
std::string first_line(const std::string &text)
{
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return "";
    const size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The environment the converter gets: what it needs to find fonts and
// speak the user's language, and nothing else (no credentials such as
// PGPASSWORD reach it).
std::vector<std::string> converter_environment()
{
    static const char *const kKept[] = {"HOME=", "LANG=", "LC_", "XDG_", "FONTCONFIG_", "TMPDIR="};
    std::vector<std::string> out;
    for (char **e = environ; e && *e; ++e) {
        for (const char *prefix : kKept) {
            if (std::strncmp(*e, prefix, std::strlen(prefix)) == 0) {
                out.emplace_back(*e);
                break;
            }
        }
    }
    return out;
}

// Starts converter with args, its standard input, output and error on in,
// out and err; its process id, or -1 with *why when it could not start.
int run_converter(const std::string &converter, const std::vector<std::string> &args, int in, int out, int err,
                  std::string *why)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(kPngConverter));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> environment = converter_environment();
    std::vector<char *> envp;
    for (const std::string &e : environment)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    // the converter starts with no signal blocked and SIGPIPE at its default
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, converter.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        *why = std::strerror(failed);
        return -1;
    }
    return pid;
}

}  // namespace

std::string find_program(const std::string &name)
{
    const char *env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    for (size_t at = 0; at <= path.size();) {
        const size_t colon = std::min(path.find(':', at), path.size());
        const std::string folder = path.substr(at, colon - at);
        at = colon + 1;
        if (folder.empty() || folder[0] != '/')
            continue;
        const std::string candidate = folder + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

bool write_png(const std::string &converter, const std::string &svg, const std::string &path, std::string *error)
{
    const std::string head = "cannot write " + path + ": ";
    std::vector<std::string> args = {"--format=png"};
    long width = 0, height = 0;
    if (image_size(svg, &width, &height)) {
        args.push_back("--width=" + std::to_string(width));
        args.push_back("--height=" + std::to_string(height));
    }
    Descriptor input(::memfd_create("dualmap-plot", MFD_CLOEXEC));
    if (input.fd < 0 || !write_all(input.fd, svg) || ::lseek(input.fd, 0, SEEK_SET) != 0) {
        *error = head + "cannot hold the SVG document for " + kPngConverter + ": " + std::strerror(errno);
        return false;
    }
    ReplacementFile image;
    std::string why;
    if (!image.open(path, &why)) {
        *error = head + why;
        return false;
    }
    int message_pipe[2];
    if (::pipe2(message_pipe, O_CLOEXEC) != 0) {
        *error = head + std::strerror(errno);
        return false;
    }
    Descriptor messages(message_pipe[0]), message_end(message_pipe[1]);
    const int pid = run_converter(converter, args, input.fd, ::fileno(image.stream()), message_end.fd, &why);
    if (pid < 0) {
        *error = head + "cannot run " + converter + ": " + why;
        return false;
    }
    // the converter holds the writing end now; ours would keep the pipe open
    message_end.reset();
    const std::string said = first_line(read_to_end(messages.fd));
    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited != pid) {
        *error = head + "cannot learn how " + converter + " ended: " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    const bool wrote = ::fstat(::fileno(image.stream()), &st) == 0 && st.st_size > 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !wrote) {
        std::string cause = WIFSIGNALED(status) ? "was ended by signal " + std::to_string(WTERMSIG(status))
                            : !WIFEXITED(status) || WEXITSTATUS(status) != 0
                                ? "failed with exit status " + std::to_string(WEXITSTATUS(status))
                                : "wrote no image";
        *error = head + converter + " " + cause + (said.empty() ? "" : " (" + said + ")");
        return false;
    }
    if (!image.commit(&why)) {
        *error = head + why;
        return false;
    }
    return true;
}

}  // namespace host::output
