// The text listing renderer: a table of the output model as lines of at
// most LINESIZE characters. A table wider than the line is split into
// panels, each repeating the label columns with as many value columns as
// fit.
#ifndef DUALMAP_HOST_OUTPUT_TEXT_LISTING_H
#define DUALMAP_HOST_OUTPUT_TEXT_LISTING_H

#include <string>

#include "host/output/table_model.h"

namespace host::output {

// The lines of table (each ended by '\n'): title, BY line, a blank line,
// then per panel the column headings and the rows, and a blank line after
// each panel. linesize below 20 is taken as 20.
std::string render_text(const Table &table, int linesize);

// The text of one number cell in format f: integers at their width
// (widened when the value needs more), fixed decimals, or the general
// format of the host's number formatter.
std::string format_cell(double value, const NumberFormat &f, int fixed_code);

}  // namespace host::output

#endif
