// The object system: the root object and the output manager.
//
// Objects follow the layout of module/host_abi.h: a table of method pairs
// and chained request tables. Requests are dispatched by id through the
// chains; an id no table holds answers HOST_REQUEST_UNKNOWN. The output
// manager keeps the requests it receives as a model of the step's output,
// which the result renderers read.
#ifndef DUALMAP_HOST_OBJECTS_H
#define DUALMAP_HOST_OBJECTS_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/output/delivery.h"
#include "host/output/report.h"
#include "module/host_abi.h"

namespace host {

// A request parameter copied out of the module's list.
struct RecordedParam {
    int32_t tag = 0;
    int32_t type = 0;
    int64_t integer = 0;
    double real = 0;
    std::string text;
};

struct RecordedRequest {
    int64_t id = 0;
    int64_t argument = 0;
    std::vector<RecordedParam> params;
};

// One object with its own method and request tables.
struct HostObject {
    host_object header{};                    // what the module sees; header.data leads back here
    std::vector<host_method> methods;
    std::vector<host_request_entry> entries;
    std::vector<host_request_entry *> chains;
    host_request_table table{};
    std::vector<RecordedRequest> received;   // the requests it answered
    bool ended = false;                      // the end request arrived
    // The manager's table delivery; a child object (group, data or output
    // object of a table) points at its manager's and at its own index.
    std::unique_ptr<output::Delivery> own_delivery;
    output::Delivery *delivery = nullptr;
    size_t index = 0;
};

// An object whose request table sends ids to routine (the entry value is
// the id) and whose methods do nothing.
std::unique_ptr<HostObject> make_object(const std::vector<int64_t> &ids, host_request_fn routine);
// A table's data object: its requests go to its delivery's data_request.
std::unique_ptr<HostObject> make_data_object();
// A group object: its release entry closes the group in its delivery.
std::unique_ptr<HostObject> make_group_object();

class Objects {
public:
    Objects();
    ~Objects();

    host_object *root() { return &root_->header; }

    // The output manager of the running step, or null before HOST_REQ_CREATE.
    HostObject *manager() { return manager_.get(); }
    // The output manager of the step that ended last (its output model).
    HostObject *last_manager() { return last_manager_.get(); }
    host_object *create_manager();

    bool graphics = true;                    // answer of the graphics query

    // Every table and graph of the program so far, for the report files
    // (kept only when the settings ask for one).
    output::Report report;

    // A text object: the text kept for the session's life (NUL-ended).
    const char *text_object(const std::string &text);

    void end_step();

    // A line the procedure printed into its listing: to the running step's
    // output manager, in order with its tables (and into the report when
    // one is kept); straight to the listing when no manager is open.
    void listing_line(const std::string &text);
    // Lines on the current page of the listing the running step's output
    // manager writes (its tables and listing lines); -1 when no manager
    // counts them.
    int listing_lines_on_page() const;

private:
    std::unique_ptr<HostObject> root_;
    std::unique_ptr<HostObject> manager_;
    std::unique_ptr<HostObject> last_manager_;
    std::deque<std::string> texts_;          // text objects; addresses stay put
};

// Dispatches request id on object: the first entry of its chained tables
// whose id matches is called; HOST_REQUEST_UNKNOWN when none does.
int64_t dispatch_request(void *object, int64_t id, int64_t argument, const host_param *params);

// Copies a tag-0-terminated parameter list.
std::vector<RecordedParam> copy_params(const host_param *params);

}  // namespace host

#endif
