// Plot files as PNG images, converted from their SVG documents by an
// outside program (rsvg-convert, Debian package librsvg2-bin) found on
// PATH when the run starts.
//
// The converter runs without a shell, its arguments a fixed vector and its
// environment only the variables of locale, fonts and home: the
// document goes to its standard input from an anonymous memory file and
// the image comes from its standard output straight into the temporary
// file of the target (host/files.h), so no path reaches the converter and
// a PNG is renamed into place only when the converter succeeded: it is
// complete or absent.
#ifndef DUALMAP_HOST_OUTPUT_PNG_FILES_H
#define DUALMAP_HOST_OUTPUT_PNG_FILES_H

#include <string>

namespace host::output {

// The program that converts SVG to PNG, and the package that brings it.
constexpr const char *kPngConverter = "rsvg-convert";
constexpr const char *kPngConverterPackage = "librsvg2-bin";

// The full path of the executable regular file name in the first folder
// of PATH that holds one, or "" when none does. Only absolute folders are
// searched (an empty or relative entry would run whatever the current
// folder holds); without PATH, /usr/local/bin:/usr/bin:/bin.
std::string find_program(const std::string &name);

// Writes svg (a document of render_svg: its viewBox gives the image's
// size in pixels, each side rounded up) as a PNG image to path by running
// converter (the path find_program gave). On failure path is left as it
// was, *error names the file and the cause (the converter's exit status
// and the first line it printed), and false is returned.
bool write_png(const std::string &converter, const std::string &svg, const std::string &path, std::string *error);

}  // namespace host::output

#endif
