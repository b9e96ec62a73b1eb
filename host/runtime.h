// The host runtime: one Session holds every service the procedure module
// calls, and fills the host context (module/host_abi.h) the module sees.
//
// Entries of the context are plain C functions without a session argument,
// so the running session is reachable through host::session(); that one
// pointer is the only global the ABI forces on us. Every area of the host
// (log, catalogues, options, parser, data, objects, store services)
// registers its entries with Session::register_entry when the session starts.
#ifndef DUALMAP_HOST_RUNTIME_H
#define DUALMAP_HOST_RUNTIME_H

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "module/host_abi.h"

namespace host {

// What the command line (or a test) sets for a whole program run.
struct Settings {
    std::string log_file;                       // empty: standard error
    std::string listing_file;                   // empty: standard output
    std::string html_file;                      // empty: no HTML report
    std::map<std::string, std::string> options; // system options, upper-case names
    std::string debug_words;                    // the debug word list
    std::string work_dir = ".";                 // the WORK library
    std::map<std::string, std::string> libraries; // other libraries: NAME -> path
    std::string plots_dir;                      // empty: no plot files
    bool plot_svg = true;                       // plot files as SVG (--plot-format svg or both)
    std::string png_converter;                  // rsvg-convert's path: plot files also as PNG; empty: none
    bool plots = true;                          // graphics output enabled
    std::string tmp_dir;                        // scratch file directory
    int64_t memsize = 0;                        // 0: what the process may use
    std::string module_path;                    // the procedure module library
    std::string json_file;                      // empty: no JSON tables file
    double progress_after = 2.0;                // seconds before a progress line; < 0: never
    char csv_delimiter = 0;                     // 0: found from each file
    char csv_decimal = 0;                       // 0: ',' after a ';' delimiter, else '.'
    std::vector<std::string> na_markers;        // --na texts: missing in any column
    int64_t fail_allocation_at = 0;             // tests: refuse the k-th block (1-based); 0: never
};

class Log;
class Progress;
class Catalogue;
class DataLibraries;
class Objects;
class Parser;
class StepState;

class Session {
public:
    explicit Session(Settings settings);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    host_context *context() { return &context_; }
    const Settings &settings() const { return settings_; }

    // Puts entry at the service's place in the family table. The entry's
    // type is the service's own (module/host_abi.h), so a function of
    // another signature does not compile.
    template <int Service>
    void register_entry(typename host_service<Service>::fn entry)
    {
        put_entry(Service, reinterpret_cast<host_fn>(entry));
    }

    // Counts one block request of the module's allocators or pools; true
    // when it is the one Settings::fail_allocation_at says to refuse.
    bool refuse_allocation()
    {
        ++allocations_;
        return settings_.fail_allocation_at > 0 && allocations_ == settings_.fail_allocation_at;
    }
    // Block requests counted so far.
    int64_t allocations() const { return allocations_; }

    // The entry registered for the service, with its own type.
    template <int Service>
    typename host_service<Service>::fn entry() const
    {
        return reinterpret_cast<typename host_service<Service>::fn>(
            families_[HOST_FAMILY_OF(Service)][HOST_INDEX_OF(Service)]);
    }

    Log &log() { return *log_; }
    Progress &progress() { return *progress_; }
    Catalogue &catalogue() { return *catalogue_; }
    DataLibraries &data() { return *data_; }
    Objects &objects() { return *objects_; }

    // The resources of the step now running; null between steps.
    StepState *step() { return step_.get(); }
    void begin_step();
    void end_step();

    // Jump target of host_end_procedure for the step now running.
    std::jmp_buf *end_target = nullptr;
    int end_code = 0;

    // Whether the listing file has been started afresh by this run: it is
    // emptied at its first write (or at the end of a run that wrote none),
    // so a step refused for naming it as data finds its data intact.
    bool listing_started = false;
    // A step named the listing file as a data set: the run writes no more
    // listing there, so the data stay as they are.
    bool listing_names_data = false;

private:
    void put_entry(int service, host_fn entry);

    int64_t allocations_ = 0;

    Settings settings_;
    host_context context_{};
    std::vector<std::vector<host_fn>> families_;
    std::vector<host_fn *> family_pointers_;
    std::vector<unsigned char> used_;
    host_allocator alloc1_{}, alloc2_{};
    unsigned char upper_[256]{};
    unsigned char ctype_[256]{};
    void *procarea_[2]{};
    std::unique_ptr<Progress> progress_;
    std::unique_ptr<Log> log_;
    std::unique_ptr<Catalogue> catalogue_;
    std::unique_ptr<DataLibraries> data_;
    std::unique_ptr<Objects> objects_;
    std::unique_ptr<StepState> step_;
};

// The running session; aborts when none exists (a programmer error).
Session &session();

// The host's missing value: a NaN (exponent bits all ones).
double missing_value();

// Registration of each area's entries, called by the Session constructor.
void register_system_entries(Session &s);    // host/system.cpp
void register_alloc_entries(Session &s);     // host/alloc.cpp
void register_parser_entries(Session &s);    // host/parser/
void register_data_entries(Session &s);      // host/data/
void register_object_entries(Session &s);    // host/objects/
void register_store_entries(Session &s);     // host/store/
void register_listing_entries(Session &s);   // host/listing/

}  // namespace host

#endif
