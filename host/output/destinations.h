// The output destinations of a run checked before any step: a report file
// whose folder is missing or read-only would otherwise fail only after the
// whole analysis ran.
#ifndef DUALMAP_HOST_OUTPUT_DESTINATIONS_H
#define DUALMAP_HOST_OUTPUT_DESTINATIONS_H

#include <string>

namespace host {
struct Settings;
}

namespace host::output {

// Checks that the listing, HTML and JSON files of settings can be made
// (their folder exists and is writable, the name is not a folder) and that
// the plots folder is a writable folder or can be made (its parent exists
// and is writable). Returns "" when all can, else a message naming the
// option, the path and the cause. Touches nothing on disk.
std::string check_destinations(const Settings &settings);

}  // namespace host::output

#endif
