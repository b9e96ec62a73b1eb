// The output destinations of a run checked before any step: a report file
// whose folder is missing or read-only would otherwise fail only after the
// whole analysis ran.
#ifndef DUALMAP_HOST_OUTPUT_DESTINATIONS_H
#define DUALMAP_HOST_OUTPUT_DESTINATIONS_H

#include <string>
#include <vector>

namespace host {
struct Settings;
}

namespace host::output {

// A file that holds data the run reads or writes, which no report file of
// the run may overwrite.
struct DataFile {
    std::string what;  // how a message names it: "the data set DATA=fruit of step 1"
    std::string path;
};

// Checks that the listing, HTML and JSON files of settings can be made
// (their folder exists and is writable, the name is not a folder), that
// the plots folder is a writable folder or can be made (its parent exists
// and is writable), and that none of the log, listing, HTML and JSON files
// is one of data_files (the same device and inode where both exist, else
// the same absolute path). Returns "" when all hold, else a message naming
// the option, the path and the cause. Touches nothing on disk, so it runs
// before any file of the run is opened for writing.
std::string check_destinations(const Settings &settings, const std::vector<DataFile> &data_files);

}  // namespace host::output

#endif
