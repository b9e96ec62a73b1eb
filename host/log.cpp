// The log and the renderer of module trace formats.
//
// format_trace never trusts a format to match its arguments beyond what
// printf itself would: each conversion takes exactly one argument of the
// type its length modifier names, as the C calling convention requires.
#include "host/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/files.h"
#include "host/progress.h"

namespace host {

// Writes log lines to standard error or to a file opened through open_for_writing, so a terminal
// or pipe the user names is written through and a symbolic link is refused. Each line erases the
// progress line first, is flushed at once, counts toward errors() when it starts with "ERROR:",
// and may be captured and passed to the listener. Module traces go through format_trace, which
// reads one argument per conversion and applies the custom directives; trace then splits the
// result into lines.
Log::Log(const std::string &path) : out_(stderr)
{
    if (!path.empty()) {
        int fd = open_for_writing(path, false);
        std::FILE *f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
        if (f) {
            out_ = f;
            owned_ = true;
        } else {
            // errno still holds the cause from open_for_writing or fdopen; ELOOP is put in words
            // because open_for_writing reports a symbolic link with it.
            why_ = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
            // fdopen failed on an open descriptor, so it is closed here; the log stays on standard
            // error.
            if (fd >= 0)
                ::close(fd);
            ok_ = false;
        }
    }
}

Log::~Log()
{
    if (owned_)
        std::fclose(out_);
}

void Log::line(const std::string &text)
{
    if (text.compare(0, 6, "ERROR:") == 0)
        ++errors_;
    if (progress_)
        progress_->erase();
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
    if (capture_) {
        captured_ += text;
        captured_ += '\n';
    }
    if (listener_)
        listener_(text);
}

void Log::trace(const char *format, va_list args)
{
    std::string text = format_trace(format, args, line_size);
    size_t start = 0;
    // The bound includes text.size() so a trailing newline yields a final empty line: "a\nb" gives
    // "a" and "b", while "a\n" gives "a" and "".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            line(text.substr(start));
            break;
        }
        line(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string vformat(const char *format, va_list args)
{
    va_list copy;
    // The measuring call consumes only its own copy, leaving args intact for the second vsnprintf.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string format(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string s = vformat(fmt, args);
    va_end(args);
    return s;
}

namespace {

// Word-wraps text at width, continuing lines with two blanks of indent.
std::string wrap_paragraph(const std::string &text, int width)
{
    // Widths under 20 are raised to 20, so a long head before %m still leaves room for words.
    if (width < 20)
        width = 20;
    std::string out, line;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(' ', i);
        if (j == std::string::npos)
            j = text.size();
        std::string word = text.substr(i, j - i);
        i = j + 1;
        if (word.empty())
            continue;
        // A word that would pass width moves to a new line starting with two blanks; a single word
        // longer than width stays whole on its line.
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
            out += line + "\n";
            line = "  ";
        }
        if (!line.empty() && line != "  ")
            line += ' ';
        line += word;
    }
    return out + line;
}

// Formats one conversion (flags, width and precision, without the leading %) with one argument.
std::string convert(const std::string &flags, char conv, const std::string &length, va_list *args)
{
    std::string f = "%" + flags + length + conv;
    switch (conv) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
        if (length == "l")
            return format(f.c_str(), va_arg(*args, long));
        if (length == "ll")
            return format(f.c_str(), va_arg(*args, long long));
        if (length == "z")
            return format(f.c_str(), va_arg(*args, size_t));
        // Plain and h conversions read an int, because shorter integers are promoted to int in a
        // variable argument list.
        return format(f.c_str(), va_arg(*args, int));
    case 'f': case 'e': case 'g': case 'G': case 'E': case 'F':
        return format(("%" + flags + conv).c_str(), va_arg(*args, double));
    case 'p': {
        void *p = va_arg(*args, void *);
        return p ? format("%p", p) : std::string("(null)");
    }
    default:
        return std::string();
    }
}

}  // namespace

std::string format_trace(const char *fmt, va_list args_in, int line_size)
{
    va_list args;
    va_copy(args, args_in);
    std::string out;
    std::string prefix;
    bool paragraph = false;
    size_t paragraph_at = 0;
    for (const char *p = fmt; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
            continue;
        }
        // %1z, %2z or %3z only records the prefix, added once before the whole result; a later one
        // replaces an earlier one.
        if (*p >= '1' && *p <= '3' && p[1] == 'z') {
            prefix = *p == '1' ? "ERROR: " : *p == '2' ? "WARNING: " : "NOTE: ";
            ++p;
            continue;
        }
        if (*p == 'a') {
            // %a starts a new line only when text precedes it, so a heading at the start adds no
            // empty line.
            if (!out.empty())
                out += '\n';
            continue;
        }
        if (*p == 'm') {
            paragraph = true;
            paragraph_at = out.size();
            continue;
        }
        if (*p == 'n') {
            out += '\n';
            continue;
        }
        std::string flags;
        while (*p && std::strchr("-+ #0", *p))
            flags += *p++;
        std::string width;
        while (*p >= '0' && *p <= '9')
            width += *p++;
        if (*p == '*') {
            // A * width reads its int argument before the value, as printf does.
            width = std::to_string(va_arg(args, int));
            ++p;
        }
        std::string precision;
        if (*p == '.') {
            precision += *p++;
            while (*p >= '0' && *p <= '9')
                precision += *p++;
        }
        std::string length;
        while (*p == 'l' || *p == 'h' || *p == 'z')
            length += *p++;
        // A conversion cut off by the end of the format ends the rendering.
        if (!*p)
            break;
        char conv = *p;
        if (conv == 's') {
            const char *s = va_arg(args, const char *);
            if (!s) {
                out += "(null)";
            } else if (!width.empty() && precision.empty() && flags.empty()) {
                // Address form: a fixed-width field, not NUL-terminated.
                size_t n = std::stoul(width);
                // With "%8s" and "AB" the field is "AB" padded on the right to eight characters,
                // unlike printf's right alignment; at most eight bytes are read, stopping at a
                // NUL.
                std::string field(s, strnlen(s, n));
                field.resize(n, ' ');
                out += field;
            } else {
                out += format(("%" + flags + width + precision + "s").c_str(), s);
            }
        } else if (conv == 'c') {
            if (!width.empty() && flags.empty()) {
                const char *s = va_arg(args, const char *);
                size_t n = std::stoul(width);
                // %Nc reads a pointer and up to N characters, stopping at a NUL, without padding.
                out += s ? std::string(s, strnlen(s, n)) : std::string("(null)");
            } else {
                out += static_cast<char>(va_arg(args, int));
            }
        } else {
            out += convert(flags + width + precision, conv, length, &args);
        }
    }
    va_end(args);
    if (paragraph) {
        std::string head = out.substr(0, paragraph_at);
        // The paragraph is wrapped at line_size less the head's length: with line_size 100 and a
        // 30-character head, at 70. The prefix is added afterwards and is not counted.
        out = head + wrap_paragraph(out.substr(paragraph_at), line_size - static_cast<int>(head.size()));
    }
    if (!prefix.empty())
        out = prefix + out;
    return out;
}

}  // namespace host
