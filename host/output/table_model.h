// The output model: every table the procedure delivered, as the renderers
// read it. The requests of the output manager are translated into this
// model once; the text listing (and any later renderer) works only from
// it, never from the requests, so a renderer needs no knowledge of the
// request and attribute numbers.
#ifndef DUALMAP_HOST_OUTPUT_TABLE_MODEL_H
#define DUALMAP_HOST_OUTPUT_TABLE_MODEL_H

#include <cstdint>
#include <string>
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
    int text_width = 0;     // label columns: bytes of a label
    NumberFormat format;
    std::string template_name; // per-column template ("Dim"), if any
};

struct Cell {
    bool is_text = false;
    std::string text;
    double number = 0;
};

struct Table {
    std::string name;       // "Observed", "RowCoors", ...
    std::string path;       // template path "Numa.Dualmap.<name>"
    std::string title;
    std::string by;         // the BY line of the group, empty without BY
    std::string group;      // name of the enclosing group, if any
    int min_label_width = 0;
    int max_label_width = 0;
    std::vector<Column> columns;        // label columns first
    std::vector<std::vector<Cell>> rows;
    bool complete = false;
    bool rendered = false;
};

}  // namespace host::output

#endif
