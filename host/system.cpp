// System services: ending a step, traces, messages, system options, the
// debug word list and the small listing switches.
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "host/catalogue.h"
#include "host/log.h"
#include "host/progress.h"
#include "host/runtime.h"

namespace host {

namespace {

// Option query code of the debug word list.
constexpr int kQueryDebugWords = 4163;

// Stores the code in the session and jumps back to the host's end_target, whose setjmp then
// returns 1; control never returns to the caller.
[[noreturn]] void end_procedure(int code, int) noexcept
{
    Session &s = session();
    s.end_code = code;
    if (!s.end_target)
        std::abort();  // the module ended a step that the host did not start
    std::longjmp(*s.end_target, 1);
}

void trace(const char *format, va_list args) noexcept
{
    // Logging failures are swallowed, since an exception leaving a noexcept entry would terminate
    // the process.
    try {
        session().log().trace(format, args);
    } catch (...) {
    }
}

void message(int set, int number, va_list args) noexcept
{
    try {
        session().log().line(session().catalogue().format(set, number, args));
    } catch (...) {
    }
}

// Looks the name up in upper case, so "fuzz" and "FUZZ" find the same option; a null name looks up
// the empty key. The returned text belongs to the settings, and length gets its size, or 0 when
// the option is absent.
const char *option_text(const char *name, int *length) noexcept
{
    const Settings &st = session().settings();
    std::string key(name ? name : "");
    for (char &c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = st.options.find(key);
    if (it == st.options.end()) {
        if (length)
            *length = 0;
        return nullptr;
    }
    if (length)
        *length = static_cast<int>(it->second.size());
    return it->second.c_str();
}

// Answers only the debug word list query. Any other code, a null buffer or no room returns 1. At
// most length - 1 bytes are copied and then terminated, so words "ABCDEF" with length 4 give
// "ABC".
int option_query(int code, char *buffer, int length, void *) noexcept
{
    if (code != kQueryDebugWords || !buffer || length <= 0)
        return 1;
    const std::string &words = session().settings().debug_words;
    size_t n = std::min(words.size(), static_cast<size_t>(length - 1));
    std::memcpy(buffer, words.data(), n);
    buffer[n] = '\0';
    return 0;
}

// Listing control and switches are accepted and ignored.
void listing_control(void *, int) noexcept {}

void set_switch(int, int) noexcept {}

// Reads an optionally signed decimal integer; length < 0 reads up to the
// first character that is not a digit.
int text_to_int(const char *text, int length) noexcept
{
    if (!text)
        return 0;
    int i = 0;
    bool negative = false;
    auto more = [&] { return length < 0 ? text[i] != '\0' : i < length; };
    if (more() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long value = 0;
    while (more() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        // Saturates rather than overflowing, so "-99999999999" gives -2147483647.
        if (value > 2147483647L)
            value = 2147483647L;
        ++i;
    }
    return static_cast<int>(negative ? -value : value);
}

void *catalog_title(int set, int number) noexcept
{
    return const_cast<char *>(session().catalogue().text(set, number));
}

void poll() noexcept
{
    session().progress().working();
}

}  // namespace

// Binds each system entry id to its function in the session.
void register_system_entries(Session &s)
{
    s.register_entry<HOST_END_PROCEDURE>(&end_procedure);
    s.register_entry<HOST_TRACE>(&trace);
    s.register_entry<HOST_MESSAGE>(&message);
    s.register_entry<HOST_OPTION_TEXT>(&option_text);
    s.register_entry<HOST_OPTION_QUERY>(&option_query);
    s.register_entry<HOST_LISTING_CONTROL>(&listing_control);
    s.register_entry<HOST_SET_SWITCH>(&set_switch);
    s.register_entry<HOST_TEXT_TO_INT>(&text_to_int);
    s.register_entry<HOST_CATALOG_TITLE>(&catalog_title);
    s.register_entry<HOST_POLL>(&poll);
}

}  // namespace host
