// Table requests into the output model, and the text services the table
// builders call. Every entry the module reaches is noexcept and turns a
// failure into a negative answer.
#include "host/output/delivery.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>

#include "host/catalogue.h"
#include "host/data/libraries.h"
#include "host/files.h"
#include "host/log.h"
#include "host/objects/objects.h"
#include "host/output/category_labels.h"
#include "host/output/point_statistics.h"
#include "host/output/report.h"
#include "host/output/text_listing.h"
#include "host/progress.h"
#include "host/runtime.h"
#include "host/step_state.h"
#include "host/text.h"

namespace host::output {

namespace {

// The list ends at the first tag 0; a null list has no parameters.
const host_param *find(const host_param *params, int tag)
{
    for (const host_param *p = params; p && p->tag; ++p) {
        if (p->tag == tag)
            return p;
    }
    return nullptr;
}

// fallback is returned only when the tag is absent, not when its value is 0.
int64_t integer(const host_param *params, int tag, int64_t fallback = 0)
{
    const host_param *p = find(params, tag);
    return p ? p->v.i : fallback;
}

const void *pointer(const host_param *params, int tag)
{
    const host_param *p = find(params, tag);
    return p ? p->v.p : nullptr;
}


// A text object (NUL-ended) or a kind-20 text of the attribute.
std::string text(const host_param *params, int tag)
{
    // Counted texts use their length; every other type is read up to its NUL.
    const host_param *p = find(params, tag);
    if (!p || !p->v.p)
        return "";
    if (p->type == HOST_PTYPE_TEXT)
        return std::string(static_cast<const char *>(p->v.p), static_cast<size_t>(p->length));
    return static_cast<const char *>(p->v.p);
}

// One side's labels of a matrix table request, from the side's tags.
LabelBlock label_block(const host_param *params, int text_tag, int bytes_tag, int variables_tag,
                       int variable_bytes_tag, int variable_count_tag)
{
    LabelBlock b;
    b.text = static_cast<const char *>(pointer(params, text_tag));
    b.bytes = static_cast<int>(integer(params, bytes_tag));
    b.variables = static_cast<const char *>(pointer(params, variables_tag));
    b.variable_bytes = static_cast<int>(integer(params, variable_bytes_tag));
    b.variable_count = static_cast<int>(integer(params, variable_count_tag));
    return b;
}

// The HOST_TAG_PAIR_NAME / HOST_TAG_PAIR_VALUE pairs: (name, integer or text value).
struct Pair {
    std::string name;
    int64_t number = 0;
    std::string value;
};

// A name counts only when the parameter right after it is a value. That parameter always exists,
// because the name's non-zero tag means the terminator is still ahead. A text-object value gives
// text; any other type gives the number.
std::vector<Pair> pairs(const host_param *params)
{
    std::vector<Pair> out;
    for (const host_param *p = params; p && p->tag; ++p) {
        if (p->tag != HOST_TAG_PAIR_NAME || !p[1].tag || p[1].tag != HOST_TAG_PAIR_VALUE)
            continue;
        Pair pr;
        pr.name = p->v.p ? static_cast<const char *>(p->v.p) : "";
        if (p[1].type == HOST_PTYPE_TEXTOBJ)
            pr.value = p[1].v.p ? static_cast<const char *>(p[1].v.p) : "";
        else
            pr.number = p[1].v.i;
        out.push_back(std::move(pr));
    }
    return out;
}

// The class number 1..4 of a graph pair named prefix followed by it, 0 for
// any other name.
int class_of_pair(const std::string &name, const std::string &prefix)
{
    // Example: "Vars3" gives 3, while "Vars", "Vars5" and "Vars12" give 0.
    if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const char digit = name.back();
    return digit >= '1' && digit <= '4' ? digit - '0' : 0;
}

// The tab-separated variable names of a "Vars" pair.
std::vector<std::string> split_names(const std::string &text)
{
    std::vector<std::string> out;
    size_t start = 0;
    // Running while start is at most the size visits the last field, even an empty one. Blank
    // names are dropped, so "A\t B\t\t" gives A and B.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\t', start), text.size());
        std::string name = trim(std::string_view(text).substr(start, end - start));
        if (!name.empty())
            out.push_back(std::move(name));
        start = end + 1;
    }
    return out;
}

// Element (i, j) of a resident matrix of storage type letter; 0 outside
// the stored pattern, as the store reads it.
double element(const double *e, char type, int rows, int cols, int i, int j)
{
    // 'c' is stored by columns and 'r' by rows. 'd' keeps only the diagonal. 'l' and 'u' are
    // packed triangles, and 's' reads (i, j) and (j, i) from the same packed lower slot. Under 'b'
    // the element depends only on |i-j|. Example, 's' (0, 2): 2*3/2+0, slot 3.
    int64_t k = -1;
    switch (type) {
    case 'b': k = i > j ? i - j : j - i; break;
    case 'c': k = i + static_cast<int64_t>(j) * rows; break;
    case 'd': k = i == j ? i : -1; break;
    case 'l': k = j <= i ? static_cast<int64_t>(i) * (i + 1) / 2 + j : -1; break;
    case 'r': k = static_cast<int64_t>(i) * cols + j; break;
    case 's': k = j <= i ? static_cast<int64_t>(i) * (i + 1) / 2 + j : static_cast<int64_t>(j) * (j + 1) / 2 + i; break;
    case 'u': k = i <= j ? static_cast<int64_t>(j) * (j + 1) / 2 + i : -1; break;
    default: break;
    }
    return k < 0 ? 0.0 : e[k];
}

NumberFormat matrix_format(char letter, int width, const int32_t *decimals)
{
    NumberFormat f;
    // 'f' with 0 decimals gives integers at the given width. 'f' otherwise gives fixed decimals
    // (-1 when none are given). Any other letter keeps the default kind. A width of 0 or less
    // becomes 8 for both non-integer kinds.
    if (letter == 'f' && decimals && *decimals == 0) {
        f.kind = NumberFormat::Kind::Integer;
        f.width = width;
    } else if (letter == 'f') {
        f.kind = NumberFormat::Kind::Fixed;
        f.width = width > 0 ? width : 8;
        f.decimals = decimals ? *decimals : -1;
    } else {
        f.width = width > 0 ? width : 8;
    }
    return f;
}

std::string by_line()
{
    return session().data().by_line();
}

// Column kinds (HOST_TAG_COLUMN_TYPE) beyond those of host_abi.h: a one-character
// control cell that marks a total row, and a text object cell.
constexpr int64_t kColumnControl = 1;
constexpr int64_t kColumnTextObject = 66;

// The host's templates of the inertia tables: how their numbers are shown.
void inertia_template(const std::string &table, Column &c)
{
    // Only the tables named here are affected; inside them the named columns get these fixed
    // widths and decimals.
    static const char *const tables[] = {"Inertias", "AdjInGreenacre", "AdjInBenzecri", "DF"};
    struct Form {
        const char *column;
        int width, decimals;
    };
    static const Form forms[] = {{"Value", 8, 4},   {"Inertia", 8, 4},  {"AdjInertia", 8, 4},
                                 {"ChiSq", 12, 4},  {"Percent", 7, 2},  {"CumPercent", 7, 2}};
    if (std::find(std::begin(tables), std::end(tables), table) == std::end(tables))
        return;
    for (const Form &f : forms) {
        if (c.name == f.column) {
            c.format.kind = NumberFormat::Kind::Fixed;
            c.format.width = f.width;
            c.format.decimals = f.decimals;
        }
    }
}

// The dimension number of a "Dim<k>" name; 0 for any other name.
int dimension_of(const std::string &name)
{
    // Example: "Dim12" gives 12; "Dim", "Dimx" and "Dim1a" give 0.
    if (name.size() < 4 || name.compare(0, 3, "Dim") != 0)
        return 0;
    for (size_t k = 3; k < name.size(); ++k) {
        if (name[k] < '0' || name[k] > '9')
            return 0;
    }
    return std::atoi(name.c_str() + 3);
}

// The points of a "Plot" table and its dimension headers into g. False
// when the table lacks a label or dimension column.
bool plot_points(const Table &plot, Graph &g)
{
    // Dimension columns count only in order. A "Dim<k>" column is taken when k is one more than
    // those found so far, so "Dim3" before "Dim2" is skipped.
    int label = -1, group = -1, index = -1;
    std::vector<size_t> dims;
    for (size_t c = 0; c < plot.columns.size(); ++c) {
        const Column &col = plot.columns[c];
        if (col.name == "Label" && col.is_label)
            label = static_cast<int>(c);
        else if (col.name == "Group")
            group = static_cast<int>(c);
        else if (col.name == "Index")
            index = static_cast<int>(c);
        else if (!col.is_label && dimension_of(col.name) == static_cast<int>(dims.size()) + 1)
            dims.push_back(c);
    }
    if (label < 0 || dims.empty())
        return false;
    for (size_t c : dims)
        g.axis_titles.push_back(plot.columns[c].header);
    // at throws on a short row; the manager's entry turns that exception into -1.
    for (const auto &row : plot.rows) {
        PlotPoint p;
        p.label = row.at(static_cast<size_t>(label)).text;
        if (group >= 0)
            p.group = row.at(static_cast<size_t>(group)).text;
        if (index >= 0)
            p.index = static_cast<int>(row.at(static_cast<size_t>(index)).number);
        for (size_t c : dims)
            p.coords.push_back(row.at(c).number);
        g.points.push_back(std::move(p));
    }
    return true;
}

}  // namespace

Delivery::Delivery(Sinks sinks) : sinks_(std::move(sinks)) {}
Delivery::~Delivery() = default;

// Each handler's answer goes back through manager_request, which turns HOST_REQUEST_UNKNOWN into
// 0.
int64_t Delivery::manager_request(int64_t id, const host_param *params)
{
    switch (id) {
    case HOST_REQ_OPEN_GROUP: return open_group(params);
    case HOST_REQ_MATRIX_TABLE: return matrix_table(params);
    case HOST_REQ_CREATE: return create_data(params);
    case HOST_REQ_CREATE_OUTPUT: return create_output(params);
    case HOST_REQ_EMIT_OUTPUT: return emit_output(params);
    case HOST_REQ_NOTE: return note(params);
    case HOST_REQ_GRAPH: return graph(params);
    case HOST_REQ_CASE_COUNTS: return case_counts(params);
    // the start of a step's output and the frame of a table of statistics
    // change nothing in the model
    case HOST_REQ_STEP_OPEN:
    case HOST_REQ_STEP_TITLE:
    case HOST_REQ_STATS_FRAME: return 0;
    default: return HOST_REQUEST_UNKNOWN;
    }
}

HostObject *Delivery::child(size_t index, const std::vector<int64_t> &, bool data)
{
    // Children live in children_ for the delivery's life, so headers handed to the module stay
    // valid until the manager is destroyed.
    children_.push_back(data ? make_data_object() : make_group_object());
    HostObject *o = children_.back().get();
    o->delivery = this;
    o->index = index;
    return o;
}

int64_t Delivery::open_group(const host_param *params)
{
    // The group's index is its place before the push, so releasing it truncates to that length.
    // group_serial_ still gives a reopened slot a new id.
    HostObject *g = child(groups_.size(), {}, false);
    groups_.push_back(Group{text(params, HOST_TAG_NAME), text(params, HOST_TAG_TITLE), ++group_serial_});
    if (const host_param *slot = find(params, HOST_TAG_RESULT_OBJECT); slot && slot->v.out)
        *static_cast<void **>(slot->v.out) = &g->header;
    return 0;
}

void Delivery::place(Table &t) const
{
    // A table belongs to the innermost group open when it arrives.
    t.by = by_line();
    if (!groups_.empty()) {
        t.group = groups_.back().name;
        t.group_title = groups_.back().title;
        t.group_id = groups_.back().id;
    }
}

void Delivery::release_group(size_t index)
{
    if (index < groups_.size())
        groups_.resize(index);
}

int64_t Delivery::matrix_table(const host_param *params)
{
    Table t;
    t.name = text(params, HOST_TAG_NAME);
    t.path = text(params, HOST_TAG_TEMPLATE);
    t.title = text(params, HOST_TAG_TITLE);
    place(t);
    const int rows = static_cast<int>(integer(params, HOST_TAG_MATRIX_ROWS));
    const int cols = static_cast<int>(integer(params, HOST_TAG_MATRIX_COLS));
    const std::string kind = text(params, HOST_TAG_STORAGE_FORMAT);
    // The storage kind's first letter is the storage type (default 'r'), and its second the format
    // letter (default 'b').
    const char storage = kind.size() > 0 ? kind[0] : 'r';
    const char letter = kind.size() > 1 ? kind[1] : 'b';
    const auto *elements = static_cast<const double *>(pointer(params, HOST_TAG_ELEMENTS));
    auto routine = reinterpret_cast<host_element_fn>(const_cast<void *>(pointer(params, HOST_TAG_ELEMENT_ROUTINE)));
    const auto *number = static_cast<const int32_t *>(pointer(params, HOST_TAG_MATRIX_NUMBER));
    // A table needs either stored elements, or an element routine with its matrix number; negative
    // sizes are refused.
    if (rows < 0 || cols < 0 || (!elements && (!routine || !number)))
        return -1;
    NumberFormat f = matrix_format(letter, static_cast<int>(integer(params, HOST_TAG_MATRIX_WIDTH, 8)),
                                   static_cast<const int32_t *>(pointer(params, HOST_TAG_MATRIX_DECIMALS)));
    for (const Pair &p : pairs(params)) {
        if (p.name == "MinLabWidth")
            t.min_label_width = static_cast<int>(p.number);
        else if (p.name == "MaxLabWidth")
            t.max_label_width = static_cast<int>(p.number);
    }

    const LabelBlock row_labels =
        label_block(params, HOST_TAG_ROW_LABELS, HOST_TAG_ROW_LABEL_BYTES, HOST_TAG_ROW_LABEL_VARIABLES,
                    HOST_TAG_ROW_LABEL_VARIABLE_BYTES, HOST_TAG_ROW_LABEL_VARIABLE_COUNT);
    const LabelBlock col_labels =
        label_block(params, HOST_TAG_COL_LABELS, HOST_TAG_COL_LABEL_BYTES, HOST_TAG_COL_LABEL_VARIABLES,
                    HOST_TAG_COL_LABEL_VARIABLE_BYTES, HOST_TAG_COL_LABEL_VARIABLE_COUNT);
    std::vector<std::string> row_texts;
    size_t widest = 0;
    // Labels are read at once because the texts belong to the module.
    for (int i = 0; row_labels.present() && i < rows; ++i) {
        row_texts.push_back(row_labels.label(i, false));
        widest = std::max(widest, row_texts.back().size());
    }
    if (row_labels.present()) {
        Column c;
        c.name = "Label";
        c.is_label = true;
        // The label column is at least as wide as the raw label texts.
        c.text_width = std::max(row_labels.bytes, static_cast<int>(widest));
        t.columns.push_back(c);
    }
    for (int j = 0; j < cols; ++j) {
        Column c;
        // Column labels are trimmed on both sides; without them columns are named "Col1", "Col2",
        // and so on.
        c.name = col_labels.present() ? col_labels.label(j, true) : "Col" + std::to_string(j + 1);
        c.header = c.name;
        c.format = f;
        t.columns.push_back(c);
    }
    for (int i = 0; i < rows; ++i) {
        std::vector<Cell> row;
        if (row_labels.present()) {
            Cell c;
            c.is_text = true;
            c.text = std::move(row_texts[static_cast<size_t>(i)]);
            row.push_back(std::move(c));
        }
        for (int j = 0; j < cols; ++j) {
            Cell c;
            // Without stored elements each element comes from the module's routine for this matrix
            // number.
            c.number = elements ? element(elements, storage, rows, cols, i, j) : routine(*number, i, j);
            // A NaN element is shown as missing.
            c.missing = std::isnan(c.number);
            row.push_back(c);
        }
        t.rows.push_back(std::move(row));
    }
    tables_.push_back(std::move(t));
    // pending_ stays parallel to tables_, because data and output requests index both by table
    // position. The matrix is finished at once, since it arrives whole.
    pending_.emplace_back();
    finish(tables_.size() - 1);
    return 0;
}

int64_t Delivery::create_data(const host_param *params)
{
    Table t;
    t.name = text(params, HOST_TAG_NAME);
    t.title = text(params, HOST_TAG_TITLE);
    place(t);
    tables_.push_back(std::move(t));
    pending_.emplace_back();
    // The data object's index is its table's position, which its ADD_ROW and DEFINE_COLUMN
    // requests fill.
    HostObject *d = child(tables_.size() - 1, {}, true);
    pending_.back().data = d;
    if (const host_param *slot = find(params, HOST_TAG_RESULT_OBJECT); slot && slot->v.out)
        *static_cast<void **>(slot->v.out) = &d->header;
    return 0;
}

int64_t Delivery::data_request(size_t index, int64_t id, const host_param *params)
{
    if (index >= tables_.size())
        return -1;
    Table &t = tables_[index];
    Pending &pend = pending_[index];
    switch (id) {
    case HOST_REQ_DEFINE_COLUMN: {
        Column c;
        // A column with no type tag is numeric.
        const int64_t type = integer(params, HOST_TAG_COLUMN_TYPE, HOST_COLUMN_NUMBER);
        c.name = text(params, HOST_TAG_NAME);
        c.is_label = type == HOST_COLUMN_TEXT;
        c.is_integer = type == HOST_COLUMN_INT;
        c.is_text = type == kColumnTextObject;
        c.is_control = type == kColumnControl;
        c.text_width = static_cast<int>(integer(params, HOST_TAG_TEXT_WIDTH));
        c.template_name = text(params, HOST_TAG_TEMPLATE);
        // a column's own title (the plot's axis titles) is its heading
        const std::string title = text(params, HOST_TAG_TITLE);
        // Label and control columns carry no heading; others use the title, else the name.
        c.header = c.is_label || c.is_control ? "" : (title.empty() ? c.name : title);
        // Fixed formatting needs both width and decimals. A count column without them gets
        // integers from width 1.
        if (find(params, HOST_TAG_WIDTH) && find(params, HOST_TAG_DECIMALS)) {
            c.format.kind = NumberFormat::Kind::Fixed;
            c.format.width = static_cast<int>(integer(params, HOST_TAG_WIDTH));
            c.format.decimals = static_cast<int>(integer(params, HOST_TAG_DECIMALS));
        } else if (type == HOST_COLUMN_COUNT) {
            c.format.kind = NumberFormat::Kind::Integer;
            c.format.width = 1;
        }
        for (const Pair &p : pairs(params)) {
            // HeaderText replaces the heading only when no title was given; BarHead always does.
            if ((p.name == "HeaderText" && title.empty()) || p.name == "BarHead")
                c.header = p.value;
            else if (p.name == "MinLabWidth")
                t.min_label_width = static_cast<int>(p.number);
            else if (p.name == "MaxLabWidth")
                t.max_label_width = static_cast<int>(p.number);
        }
        // The cell is an address the module keeps. Each ADD_ROW reads it afresh, so the module
        // changes the value behind it between rows. The other cell tag is the fallback.
        const void *cell = pointer(params, c.is_label ? HOST_TAG_LABEL_CELL : HOST_TAG_VALUE_CELL);
        if (!cell)
            cell = pointer(params, c.is_label ? HOST_TAG_VALUE_CELL : HOST_TAG_LABEL_CELL);
        // Applied last, so the inertia templates override widths and decimals from the request.
        inertia_template(t.name, c);
        t.columns.push_back(c);
        pend.sources.push_back(Source{cell});
        return 0;
    }
    // The end markers change nothing; a data table completes only when its output object is
    // emitted.
    case HOST_REQ_COLUMNS_END:
    case HOST_REQ_ROWS_END:
        return 0;
    case HOST_REQ_ADD_ROW: {
        std::vector<Cell> row;
        // sources runs parallel to columns, one cell address per defined column.
        for (size_t k = 0; k < t.columns.size(); ++k) {
            const Column &col = t.columns[k];
            const void *cell = pend.sources[k].cell;
            Cell c;
            if (col.is_label) {
                c.is_text = true;
                // A label cell holds a pointer to fixed-width text, and exactly text_width bytes
                // of it are read.
                const char *s = cell ? *static_cast<const char *const *>(cell) : nullptr;
                if (s)
                    c.text = trim_right(std::string(s, static_cast<size_t>(col.text_width)), kLabelPad);
            } else if (col.is_text) {
                // a text object: NUL-ended
                c.is_text = true;
                const char *s = cell ? *static_cast<const char *const *>(cell) : nullptr;
                if (s)
                    c.text = trim_right(s, kLabelPad);
            } else if (col.is_control) {
                c.is_text = true;
                if (cell)
                    c.text = trim_right(std::string(1, *static_cast<const char *>(cell)), kLabelPad);
            } else if (col.is_integer) {
                // Integer cells are int32; a column without a cell reads 0.
                c.number = cell ? *static_cast<const int32_t *>(cell) : 0;
            } else {
                c.number = cell ? *static_cast<const double *>(cell) : 0;
                c.missing = std::isnan(c.number);
            }
            row.push_back(std::move(c));
        }
        t.rows.push_back(std::move(row));
        return 0;
    }
    default:
        return HOST_REQUEST_UNKNOWN;
    }
}

int64_t Delivery::create_output(const host_param *params)
{
    const void *data = pointer(params, HOST_TAG_SOURCE_OBJECT);
    for (size_t k = 0; k < pending_.size(); ++k) {
        // The source is matched against the headers of data objects handed out. An unknown source
        // answers -1.
        if (pending_[k].data && &pending_[k].data->header == data) {
            tables_[k].path = text(params, HOST_TAG_TEMPLATE);
            for (const Pair &p : pairs(params))
                tables_[k].pairs.emplace_back(p.name, p.value.empty() ? std::to_string(p.number) : p.value);
            HostObject *o = child(k, {}, true);
            pending_[k].output = o;
            if (const host_param *slot = find(params, HOST_TAG_RESULT_OBJECT); slot && slot->v.out)
                *static_cast<void **>(slot->v.out) = &o->header;
            return 0;
        }
    }
    return -1;
}

int64_t Delivery::emit_output(const host_param *params)
{
    const void *out = pointer(params, HOST_TAG_SOURCE_OBJECT);
    for (size_t k = 0; k < pending_.size(); ++k) {
        if (pending_[k].output && &pending_[k].output->header == out) {
            // Emitting the output object completes its table and hands it to the table sink.
            finish(k);
            return 0;
        }
    }
    return -1;
}

int64_t Delivery::note(const host_param *params)
{
    Table t;
    t.name = text(params, HOST_TAG_NAME);
    place(t);
    // A note is a table with only its text, finished at once.
    t.notes.push_back(text(params, HOST_TAG_TEXT));
    tables_.push_back(std::move(t));
    pending_.emplace_back();
    finish(tables_.size() - 1);
    return 0;
}

int64_t Delivery::graph(const host_param *params)
{
    Graph g;
    g.name = text(params, HOST_TAG_NAME);
    g.path = text(params, HOST_TAG_TEMPLATE);
    g.title = text(params, HOST_TAG_TITLE);
    g.subtitle = text(params, HOST_TAG_SUBTITLE);
    g.by = by_line();
    if (!groups_.empty()) {
        g.group = groups_.back().name;
        g.group_title = groups_.back().title;
        g.group_id = groups_.back().id;
    }
    for (const Pair &p : pairs(params)) {
        if (p.name == "xVar")
            g.x = dimension_of(p.value);
        else if (p.name == "yVar")
            g.y = dimension_of(p.value);
        else if (p.name == "head")
            g.head = p.value;
        else if (p.name == "legend")
            g.legend = p.number != 0;
        else if (const int klass = class_of_pair(p.name, "Vars"); klass > 0)
            g.class_variables[static_cast<size_t>(klass - 1)].names = split_names(p.value);
        else if (const int crossed = class_of_pair(p.name, "Crossed"); crossed > 0)
            g.class_variables[static_cast<size_t>(crossed - 1)].crossed = p.number != 0;
    }
    // the points are those of the group's last plot table
    const Table *plot = nullptr;
    size_t plot_at = 0;
    // Searches from the newest table for a completed "Plot" table under the same by line.
    for (size_t k = tables_.size(); k-- > 0;) {
        if (tables_[k].name == "Plot" && tables_[k].complete && tables_[k].by == g.by) {
            plot = &tables_[k];
            plot_at = k;
            break;
        }
    }
    if (!plot || !plot_points(*plot, g))
        return -1;
    // Point statistics are added before the axis check, and the graph is refused if x or y is
    // outside the dimensions found.
    add_point_statistics(g, tables_, plot_at);
    const int dims = static_cast<int>(g.axis_titles.size());
    if (g.x < 1 || g.x > dims || g.y < 1 || g.y > dims)
        return -1;
    graphs_.push_back(std::move(g));
    if (sinks_.graph)
        sinks_.graph(graphs_.back());
    return 0;
}

int64_t Delivery::case_counts(const host_param *params)
{
    CaseCounts c;
    c.by = by_line();
    c.read = integer(params, HOST_TAG_CASES_READ);
    c.missing_value = integer(params, HOST_TAG_CASES_MISSING_VALUE);
    c.missing_weight = integer(params, HOST_TAG_CASES_MISSING_WEIGHT);
    c.zero_weight = integer(params, HOST_TAG_CASES_ZERO_WEIGHT);
    c.negative_weight = integer(params, HOST_TAG_CASES_NEGATIVE_WEIGHT);
    c.cleared_counts = integer(params, HOST_TAG_CASES_CLEARED_COUNTS);
    // Counts are refused when reads, or the dropped and used counts as CaseCounts derives them,
    // come out negative.
    if (c.read < 0 || c.dropped() < 0 || c.used() < 0)
        return -1;
    if (sinks_.cases)
        sinks_.cases(c);
    return 0;
}

void Delivery::finish(size_t index)
{
    Table &t = tables_[index];
    // The variable column is folded into the labels before the table counts as complete.
    fold_label_variables(t);
    t.complete = true;
    // rendered makes sure each table reaches the sink only once.
    if (!t.rendered && sinks_.table)
        sinks_.table(t);
    t.rendered = true;
}

void Delivery::end()
{
    for (size_t k = 0; k < tables_.size(); ++k) {
        // Tables never emitted still reach the sink here, but unfolded and not marked complete.
        if (!tables_[k].rendered) {
            if (sinks_.table)
                sinks_.table(tables_[k]);
            tables_[k].rendered = true;
        }
    }
}

void Delivery::line(const std::string &text)
{
    if (sinks_.line)
        sinks_.line(text);
}

int Delivery::lines_on_page() const
{
    return sinks_.lines_on_page ? sinks_.lines_on_page() : -1;
}

namespace {

// An option's name, the value used when it is absent or invalid, and its accepted range.
struct ListingOption {
    const char *name;
    int fallback, low, high;
};
constexpr ListingOption kLineSize{"LINESIZE", 100, 1, 32767};
constexpr ListingOption kPageSize{"PAGESIZE", 60, 15, 32767};

// The option's value when it is a number within its range.
bool option_value(const Settings &st, const ListingOption &o, int *value)
{
    auto it = st.options.find(o.name);
    if (it == st.options.end())
        return false;
    char *end = nullptr;
    errno = 0;
    long n = std::strtol(it->second.c_str(), &end, 10);
    // The whole text must be a base-10 number in range. "80x" is refused, and PAGESIZE=10 is
    // refused as below 15.
    if (end == it->second.c_str() || *end != '\0' || errno == ERANGE || n < o.low || n > o.high)
        return false;
    *value = static_cast<int>(n);
    return true;
}

int option_number(const Settings &st, const ListingOption &o)
{
    int value = o.fallback;
    return option_value(st, o, &value) ? value : o.fallback;
}

}  // namespace

std::vector<std::string> listing_option_warnings(const Settings &st)
{
    std::vector<std::string> out;
    for (const ListingOption &o : {kLineSize, kPageSize}) {
        int value = 0;
        auto it = st.options.find(o.name);
        // A warning is made only for an option that is present but refused.
        if (it != st.options.end() && !option_value(st, o, &value))
            out.push_back(std::string(o.name) + "=" + it->second + " is not a whole number from " +
                          std::to_string(o.low) + " to " + std::to_string(o.high) + "; the listing uses " +
                          o.name + "=" + std::to_string(o.fallback) + ".");
    }
    return out;
}

void write_listing(const std::string &text)
{
    Session &s = session();
    const std::string &file = s.settings().listing_file;
    // Without a listing file, text goes to standard output after the progress line is erased.
    if (file.empty()) {
        s.progress().erase();
        std::cout << text << std::flush;
        return;
    }
    if (s.listing_names_data)
        return;
    // The file is opened for each write. The flag tells open_for_writing whether the listing was
    // already started, and is set before a failed open returns.
    int fd = open_for_writing(file, s.listing_started);
    s.listing_started = true;
    if (fd < 0)
        return;
    write_all(fd, text);
    ::close(fd);
}

Sinks listing_sink()
{
    const Settings &st = session().settings();
    // One writer serves all four sinks, so tables, graphs and lines share its page counting.
    auto writer = std::make_shared<ListingWriter>(option_number(st, kLineSize), option_number(st, kPageSize));
    // The listing names where each plot went, numbered as the plot files
    // are (the step's graphs in delivery order).
    const int step = session().step() ? session().step()->number : 0;
    // The counter is shared between copies of the lambda, so plots are numbered 1, 2, ... in
    // delivery order. The result is "" when no destination was asked for.
    auto where = [html = st.html_file, dir = st.plots_dir, svg = st.plot_svg, png = !st.png_converter.empty(), step,
                  count = std::make_shared<int>(0)](const Graph &g) {
        ReportItem item;
        item.step = step;
        item.graph.name = g.name;
        item.plot_number = ++*count;
        std::string out;
        if (!dir.empty() && svg)
            out = dir + "/" + plot_file_name(item);
        if (!dir.empty() && png)
            out += (out.empty() ? "" : " and ") + dir + "/" + plot_file_name(item, "png");
        if (!html.empty())
            out += (out.empty() ? "" : " and ") + std::string("the HTML report ") + html;
        return out;
    };
    Sinks sinks;
    sinks.table = [writer](const Table &t) { write_listing(writer->table(t)); };
    sinks.graph = [writer, where](const Graph &g) { write_listing(writer->graph(g, where(g))); };
    sinks.line = [writer](const std::string &text) { write_listing(writer->line(text)); };
    sinks.lines_on_page = [writer] { return writer->lines_on_page(); };
    return sinks;
}

namespace {

void *format_text(const char *format, va_list args) noexcept
{
    try {
        std::string out;
        // Only %d, %*s (length, then pointer) and %k (NUL-ended text) take arguments; every other
        // character is copied. Example: "%d of %k" with 3 and "all" gives "3 of all".
        for (const char *f = format ? format : ""; *f; ++f) {
            if (f[0] == '%' && f[1] == 'd') {
                out += std::to_string(va_arg(args, int));
                ++f;
            } else if (f[0] == '%' && f[1] == '*' && f[2] == 's') {
                int len = va_arg(args, int);
                const char *s = va_arg(args, const char *);
                if (s && len > 0)
                    out.append(s, static_cast<size_t>(len));
                f += 2;
            } else if (f[0] == '%' && f[1] == 'k') {
                const char *s = va_arg(args, const char *);
                if (s)
                    out += s;
                ++f;
            } else {
                out += *f;
            }
        }
        // The result is kept as a text object, so the module's pointer lasts the session.
        return const_cast<char *>(session().objects().text_object(out));
    } catch (...) {
        return nullptr;
    }
}

void *catalog_text(int number, va_list args) noexcept
{
    try {
        return const_cast<char *>(
            session().objects().text_object(session().catalogue().format_title(number, args)));
    } catch (...) {
        return nullptr;
    }
}

// The entry is noexcept, so a failure to log is dropped rather than thrown.
void report_status(int64_t status) noexcept
{
    try {
        session().log().line("WARNING: The output manager refused a table (status " +
                             std::to_string(status) + ").");
    } catch (...) {
    }
}

}  // namespace

void register_output_entries(Session &s)
{
    s.register_entry<HOST_FORMAT_TEXT>(&format_text);
    s.register_entry<HOST_CATALOG_TEXT>(&catalog_text);
    s.register_entry<HOST_REPORT_STATUS>(&report_status);
}

}  // namespace host::output
