// Up-front checks of the output files' folders.
#include "host/output/destinations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/files.h"
#include "host/runtime.h"

namespace host::output {

namespace {

// The folder a file path names its file in: "." for a bare name.
std::string folder_of(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "" when folder is an existing folder this process may create files in,
// else the cause.
std::string writable_folder(const std::string &folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return "the folder " + folder + " does not exist (" + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + folder + " is not writable (" + std::strerror(errno) + ")";
    return "";
}

// what: how the message names the file ("the HTML report").
std::string check_file(const char *what, const std::string &path)
{
    if (path.empty())
        return "";
    const std::string head = std::string("cannot write ") + what + " " + path + ": ";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return head + "it is a folder; give a file name";
    const std::string cause = writable_folder(folder_of(path));
    return cause.empty() ? "" : head + cause;
}

std::string check_plots_dir(const std::string &dir)
{
    if (dir.empty())
        return "";
    struct stat st {};
    // an existing folder must take files; a missing one is made, in its parent
    const bool exists = ::stat(dir.c_str(), &st) == 0;
    std::string cause = exists ? writable_folder(dir) : writable_folder(folder_of(dir));
    return cause.empty() ? "" : "cannot make the plots directory " + dir + ": " + cause;
}

}  // namespace

std::string check_destinations(const Settings &settings, const std::vector<DataFile> &data_files)
{
    // The log is made empty as the run starts: were it a data file, the
    // data would be gone before any step could refuse it.
    const std::pair<const char *, const std::string *> reports[] = {{"--log", &settings.log_file},
                                                                     {"--listing", &settings.listing_file},
                                                                     {"--html", &settings.html_file},
                                                                     {"--json", &settings.json_file}};
    for (const auto &report : reports) {
        const std::string &path = *report.second;
        if (path.empty() || writes_through(path))
            continue;
        for (const DataFile &data : data_files) {
            if (same_file(path, data.path))
                return std::string(report.first) + " names " + path + ", which is " + data.what +
                       " (" + data.path + "); give the " + (report.first + 2) + " file another name";
        }
    }
    for (const std::string &problem :
         {check_file("the listing file", settings.listing_file), check_file("the HTML report", settings.html_file),
          check_file("the JSON file", settings.json_file), check_plots_dir(settings.plots_dir)}) {
        if (!problem.empty())
            return problem;
    }
    return "";
}

}  // namespace host::output
