// The log: where steps, notes, warnings, errors and traces go.
//
// Lines go to standard error by default or to the --log file, and can also
// be captured in memory (tests). Trace texts from the module are printf
// formats with a few directives of their own, rendered by format_trace.
#ifndef DUALMAP_HOST_LOG_H
#define DUALMAP_HOST_LOG_H

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>

namespace host {

class Progress;

class Log {
public:
    // path empty: standard error. A path that cannot be opened (or is a
    // symbolic link, see host/files.h) falls back to standard error, and
    // ok() turns false so the command can say so.
    explicit Log(const std::string &path);
    ~Log();
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    bool ok() const { return ok_; }
    // Why the log file could not be opened ("" when it could).
    const std::string &why() const { return why_; }

    // Keep a copy of every line in memory (captured()).
    void capture(bool on) { capture_ = on; }
    const std::string &captured() const { return captured_; }

    // Called with every line after it is written (the report keeps the
    // messages at the step where they arose); empty: none.
    void set_listener(std::function<void(const std::string &)> listener) { listener_ = std::move(listener); }

    // The progress line to erase before each line (it shares the screen).
    void erase_before_lines(Progress *progress) { progress_ = progress; }

    void line(const std::string &text);
    void error(const std::string &text) { line("ERROR: " + text); }
    void warning(const std::string &text) { line("WARNING: " + text); }
    void note(const std::string &text) { line("NOTE: " + text); }

    // Lines written so far that start with "ERROR:".
    long errors() const { return errors_; }

    // Renders a module trace and writes it.
    void trace(const char *format, va_list args);

    int line_size = 100;

private:
    std::FILE *out_;
    Progress *progress_ = nullptr;
    bool owned_ = false;
    bool ok_ = true;
    std::string why_;
    long errors_ = 0;
    bool capture_ = false;
    std::string captured_;
    std::function<void(const std::string &)> listener_;
};

// Renders a trace format: printf conversions (flags, width, precision, h,
// l, ll, z modifiers; d i u x X o c s p f e g G %), the address forms %Ns
// (N characters at the address, stopping at a NUL, padded to N) and %Nc
// (N characters at the address), and the directives %1z (error line), %2z
// (warning line), %3z (note), %a (heading), %m (the rest is a paragraph,
// wrapped at line_size) and %n (end of line). The result may hold several
// lines separated by '\n'.
std::string format_trace(const char *format, va_list args, int line_size);

// printf into a std::string.
std::string vformat(const char *format, va_list args);
std::string format(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace host

#endif
