// The output manager's delivery of tables: the requests that describe a
// table are turned into the output model (table_model.h), and every table
// is handed to the sinks once complete. Notes of the eigen solver become
// tables of notes alone; a graph request becomes a Graph that carries the
// points of the most recent "Plot" table of its BY group.
//
// A whole-matrix table arrives in one request that points at the matrix's
// elements and label texts; a row-built table arrives through a data object
// whose columns point at cells the module refreshes before each row
// request. Either way the values are copied into the model at once, since
// the module's memory may move after the request returns.
#ifndef DUALMAP_HOST_OUTPUT_DELIVERY_H
#define DUALMAP_HOST_OUTPUT_DELIVERY_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/output/table_model.h"
#include "module/host_abi.h"

namespace host {
struct HostObject;
class Session;
struct Settings;
}

namespace host::output {

class Delivery {
public:
    explicit Delivery(Sinks sinks);
    ~Delivery();

    // Answers request id sent to the manager; HOST_REQUEST_UNKNOWN for an
    // id this layer does not handle.
    int64_t manager_request(int64_t id, const host_param *params);
    // Answers request id sent to a data object (the table at index).
    int64_t data_request(size_t index, int64_t id, const host_param *params);
    // Releases a group object.
    void release_group(size_t index);
    // The end request: every table not yet written is written now.
    void end();
    // A line the procedure printed into its listing: passed on at once, so
    // it follows the tables completed before it.
    void line(const std::string &text);
    // Lines on the listing's current page; -1 when the sinks count none.
    int lines_on_page() const;

    const std::vector<Table> &tables() const { return tables_; }
    const std::vector<Graph> &graphs() const { return graphs_; }

private:
    // One column of a data object with the cell it reads at each row.
    struct Source {
        const void *cell = nullptr;
    };
    struct Pending {
        std::vector<Source> sources;   // parallel to the table's columns
        HostObject *data = nullptr;
        HostObject *output = nullptr;
    };

    int64_t open_group(const host_param *params);
    int64_t matrix_table(const host_param *params);
    int64_t create_data(const host_param *params);
    int64_t create_output(const host_param *params);
    int64_t emit_output(const host_param *params);
    int64_t note(const host_param *params);
    int64_t graph(const host_param *params);
    int64_t case_counts(const host_param *params);
    void place(Table &t) const;
    void finish(size_t index);
    HostObject *child(size_t index, const std::vector<int64_t> &ids, bool data);

    Sinks sinks_;
    std::vector<Table> tables_;
    std::vector<Pending> pending_;          // parallel to tables_
    struct Group {
        std::string name;
        std::string title;
        int id = 0;
    };
    std::vector<Group> groups_;             // the open groups, innermost last
    int group_serial_ = 0;
    std::vector<Graph> graphs_;
    std::vector<std::unique_ptr<HostObject>> children_;
};

// The sinks that write to the session's listing: Settings::listing_file
// (appended) or standard output, within the LINESIZE option, in pages of
// the PAGESIZE option (60 lines by default); the procedure's own listing
// lines share the pages. Pages are counted from the first output of the
// sinks made by this call.
Sinks listing_sink();

// Appends text (whole lines) to the session's listing: Settings::
// listing_file, emptied at the run's first write, or standard output.
// Nothing is written to a listing file a step named as a data set.
void write_listing(const std::string &text);

// One warning text for each of LINESIZE and PAGESIZE set to a value out of
// its range (the listing then uses the default); empty when both are fine.
std::vector<std::string> listing_option_warnings(const Settings &st);

// Registers the text services the table builders use: host_format_text,
// host_catalog_text and host_report_status.
void register_output_entries(Session &s);

}  // namespace host::output

#endif
