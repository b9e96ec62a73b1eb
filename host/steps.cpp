// Step runner and module loader.
//
// host_end_procedure never returns into the module: it longjmps back to
// run_as_step. Only module frames (plain C, nothing to destroy) and this
// file's frame lie between, and everything the step held is registered
// with its StepState, which is released right after.
#include "host/steps.h"

#include <csetjmp>
#include <cstring>
#include <dlfcn.h>

#include "host/log.h"
#include "host/progress.h"
#include "host/step_state.h"

namespace host {

namespace {

constexpr uint32_t kImageMagic = 0xB0BDEBEDu;
constexpr size_t kImageModules = 88;
constexpr size_t kTableDriver = 24;
// The return code of a step that logged an error but would have ended well.
constexpr int kErrorLogged = 1012;

using mcn_main_fn = void *(*)(void *, void *);

void call_driver(void *driver)
{
    reinterpret_cast<void (*)(void)>(driver)();
}

}  // namespace

void (*driver_from_image(const void *image))(void)
{
    if (!image)
        return nullptr;
    const auto *bytes = static_cast<const unsigned char *>(image);
    uint32_t magic;
    std::memcpy(&magic, bytes + 24, sizeof magic);
    if (std::memcmp(bytes, "LUP_Image_Information=", 22) != 0 || magic != kImageMagic)
        return nullptr;
    const void *const *modules;
    std::memcpy(&modules, bytes + kImageModules, sizeof modules);
    if (!modules || !modules[0])
        return nullptr;
    const auto *table = static_cast<const unsigned char *>(modules[0]);
    void (*driver)(void);
    std::memcpy(&driver, table + kTableDriver, sizeof driver);
    return driver;
}

ModuleLibrary::~ModuleLibrary()
{
    if (handle_)
        dlclose(handle_);
}

bool ModuleLibrary::load(const std::string &path, Session &s, std::string *error)
{
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *why = dlerror();
        *error = "cannot load the procedure module " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    auto entry = reinterpret_cast<mcn_main_fn>(dlsym(handle_, "mcn_main"));
    if (!entry) {
        *error = path + " is not a procedure module: it has no mcn_main";
        return false;
    }
    driver_ = driver_from_image(entry(s.context(), handle_));
    if (!driver_) {
        *error = path + " returned no image information record the host understands";
        return false;
    }
    return true;
}

int run_as_step(Session &s, void (*body)(void *), void *arg, const std::string &text,
                int first_line, int number)
{
    s.begin_step();
    s.step()->text = text;
    s.step()->first_line = first_line;
    s.step()->number = number;
    s.progress().begin_step(number);
    std::jmp_buf target;
    s.end_target = &target;
    s.end_code = -1;
    const long errors_before = s.log().errors();
    // An error the procedure went past (or one met while its data sets
    // were put in place) still makes the step a failure.
    auto fail_on_logged_error = [&](int code) {
        if (code < 0 || code > 4 || s.log().errors() == errors_before)
            return code;
        s.log().note(format("The DUALMAP step %d logged an error, so it fails with return code %d.", number,
                            kErrorLogged));
        return kErrorLogged;
    };
    if (setjmp(target) == 0)
        body(arg);
    s.end_code = fail_on_logged_error(s.end_code);
    int code = s.end_code;
    s.end_step();
    return fail_on_logged_error(code);
}

int run_procedure_step(Session &s, void (*driver)(void), const std::string &text,
                       int first_line, int number)
{
    int code = run_as_step(s, &call_driver, reinterpret_cast<void *>(driver), text, first_line, number);
    if (code < 0) {
        s.log().error("DUALMAP: the procedure returned without ending its step.");
        code = 3000;
    }
    s.log().note(format("The DUALMAP step %d ended with return code %d.", number, code));
    return code;
}

}  // namespace host
