// Text as a terminal or a fixed-pitch listing shows it: how many columns a
// UTF-8 text takes, and a visible form of the control characters a label
// read from data may hold (a quoted CSV cell can carry a line break).
//
// The width follows the common wcwidth convention: combining marks take no
// column, East Asian wide and fullwidth characters two, everything else
// one; a byte that is not part of well-formed UTF-8 counts as one column,
// so a Latin-1 label still lines up as well as it can.
#ifndef DUALMAP_HOST_OUTPUT_DISPLAY_TEXT_H
#define DUALMAP_HOST_OUTPUT_DISPLAY_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace host::output {

// The number of fixed-pitch columns text takes (see above). Control
// characters count as one column each; show them through visible_text first.
size_t display_width(std::string_view text);

// text with every control character written as an escape a reader can
// see and that takes its own columns: "\n", "\r", "\t", "\xHH" for the
// other C0 characters and DEL, "\u00HH" for the C1 characters. Other text,
// malformed bytes included, is left as it is.
std::string visible_text(std::string_view text);

}  // namespace host::output

#endif
