// The output model: every table the procedure delivered, as the renderers
// read it. The requests of the output manager are translated into this
// model once; the text listing (and any later renderer) works only from
// it, never from the requests, so a renderer needs no knowledge of the
// request and attribute numbers.
#ifndef DUALMAP_HOST_OUTPUT_TABLE_MODEL_H
#define DUALMAP_HOST_OUTPUT_TABLE_MODEL_H

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace host::output {

// How a column's numbers are shown.
struct NumberFormat {
    enum class Kind { General, Fixed, Integer };
    Kind kind = Kind::General;
    int width = 8;          // field width the request asked for
    int decimals = -1;      // fixed decimals; -1: chosen to fit the width
};

struct Column {
    std::string name;       // the column's name ("Label", "Dim1", a column label)
    std::string header;     // heading shown above it
    bool is_label = false;  // a label (text) column
    bool is_integer = false; // integer cells (e.g. the plot's Index)
    bool is_text = false;   // a value column of texts (e.g. a bar chart of
                            // asterisks): left-aligned, not repeated in panels
    bool is_control = false; // marks rows (a non-blank cell: the total row);
                            // not shown as a column
    int text_width = 0;     // label columns: bytes of a label
    NumberFormat format;
    std::string template_name; // per-column template ("Dim"), if any
};

struct Cell {
    bool is_text = false;
    bool missing = false;   // a missing number (shown blank, null in JSON)
    std::string text;
    double number = 0;
};

struct Table {
    std::string name;       // "Observed", "RowCoors", ...
    std::string path;       // template path "Numa.Dualmap.<name>"
    std::string title;
    std::string by;         // the BY line of the group, empty without BY
    std::string group;      // name of the enclosing group, if any
    std::string group_title; // title of the enclosing group
    int group_id = 0;       // serial number of that group within the step (0: none)
    int min_label_width = 0;
    int max_label_width = 0;
    std::vector<Column> columns;        // label columns first
    std::vector<std::vector<Cell>> rows;
    std::vector<std::string> notes;     // notes shown with the table (a
                                        // table of notes alone has no columns)
    // Table-level name/value pairs of the output object ("Required", "DF"),
    // in request order; numbers as decimal text.
    std::vector<std::pair<std::string, std::string>> pairs;
    // Lines the procedure printed into the listing itself, in order (the
    // report keeps such a block as a table named "Listing", without columns).
    std::vector<std::string> lines;
    bool complete = false;
    bool rendered = false;
};

// One point of a configuration plot.
struct PlotPoint {
    std::string label;
    std::string group;          // class text: "Row", "Sup Row", "Column",
                                // "Sup Col", "Active", "Sup"
    int index = 1;              // class number 1..4
    std::vector<double> coords; // one per dimension, Dim1 first
    // From the step's point tables when they were printed (empty or NaN
    // otherwise): per dimension the contribution to its inertia and the
    // squared cosine, and the quality of representation.
    std::vector<double> contributions;
    std::vector<double> squared_cosines;
    double quality = std::nan("");
};

// One configuration plot (a graph request) with the points of the "Plot"
// table it draws, so a renderer needs nothing else.
struct Graph {
    std::string name;           // "ConfigPlot"
    std::string path;           // graph template path
    std::string title;          // the graph text
    std::string subtitle;       // e.g. "Dimension 2 versus Dimension 1"
    std::string head;           // the "head" pair
    std::string by;             // the BY line of the group, empty without BY
    int x = 1, y = 2;           // dimension numbers on the axes
    std::vector<std::string> axis_titles; // per dimension (Dim1 first)
    bool legend = false;
    // Per class number 1..4 (at index - 1): the variables whose levels are
    // that class's points (none when unknown), and whether they are
    // crossed into combinations rather than stacked.
    struct ClassVariables {
        std::vector<std::string> names;
        bool crossed = false;
    };
    std::array<ClassVariables, 4> class_variables;
    std::vector<PlotPoint> points;
    std::string group;          // enclosing group ("Configuration")
    std::string group_title;
    int group_id = 0;           // as Table::group_id
};

// The observations of one BY group: how many were read, and how many were
// dropped for each reason; the rest were used.
struct CaseCounts {
    std::string by;                 // the BY line of the group, empty without BY
    int64_t read = 0;
    int64_t missing_value = 0;      // a TABLES variable is missing
    int64_t missing_weight = 0;
    int64_t zero_weight = 0;
    int64_t negative_weight = 0;
    int64_t cleared_counts = 0;     // VAR mode: a count is missing or negative

    int64_t dropped() const
    {
        return missing_value + missing_weight + zero_weight + negative_weight + cleared_counts;
    }
    int64_t used() const { return read - dropped(); }
};

// Where delivered output goes, in delivery order: each complete table and
// each graph once, each group's case counts, and each line the procedure
// printed into its listing (a form feed line "\f" starts a page) as it is
// printed. A sink that pages its text also says how many lines its current
// page holds, so the procedure plans its pages by the same count.
struct Sinks {
    std::function<void(const Table &)> table;
    std::function<void(const Graph &)> graph;
    std::function<void(const CaseCounts &)> cases;
    std::function<void(const std::string &)> line;
    std::function<int()> lines_on_page;
};

}  // namespace host::output

#endif
