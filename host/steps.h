// Running procedure steps: loading the module and calling its driver once
// per step, with host_end_procedure returning control here.
#ifndef DUALMAP_HOST_STEPS_H
#define DUALMAP_HOST_STEPS_H

#include <string>

#include "host/runtime.h"

namespace host {

// The procedure module's shared library, loaded once per program run.
class ModuleLibrary {
public:
    ModuleLibrary() = default;
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary &) = delete;
    ModuleLibrary &operator=(const ModuleLibrary &) = delete;

    // Loads path, calls mcn_main with the session's context and finds the
    // driver through the image record. False with *error on failure.
    bool load(const std::string &path, Session &s, std::string *error);

    void (*driver() const)(void) { return driver_; }

private:
    void *handle_ = nullptr;
    void (*driver_)(void) = nullptr;
};

// Finds the driver through an image information record (as mcn_main
// returns it); null when the record is not one the host knows.
void (*driver_from_image(const void *image))(void);

// Runs body(arg) as one step whose statements are text (program line
// first_line at its start). Returns the code given to host_end_procedure,
// or -1 when body returned without ending the step. The step's resources
// are released either way.
int run_as_step(Session &s, void (*body)(void *), void *arg, const std::string &text,
                int first_line, int number);

// Runs the driver on one step and logs its end code.
int run_procedure_step(Session &s, void (*driver)(void), const std::string &text,
                       int first_line, int number);

}  // namespace host

#endif
