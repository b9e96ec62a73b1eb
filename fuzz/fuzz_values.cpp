// Fuzz target: the number, format and statement scanners on arbitrary text.
// Whatever they accept must come back consistent: a number that parses
// formats and parses again to itself (or stays missing), and the scanner
// either gives tokens ending at the end of the input or an error.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/data/values.h"
#include "host/parser/scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);

    double value = 0;
    if (host::parse_number(text, &value) && std::isfinite(value)) {
        double again = 0;
        if (!host::parse_number(host::shortest_number(value), &again) || again != value)
            std::abort();
        (void)host::format_best(value, 12);
    }
    host::Format format;
    if (host::parse_format(text, true, &format))
        (void)host::format_number(format, 1234.5678);
    if (host::parse_format(text, false, &format))
        (void)host::format_text(format, "text", 8);

    std::vector<host::parser::Token> tokens;
    host::parser::ScanError error;
    if (host::parser::scan(text, 1, &tokens, &error) && tokens.empty())
        std::abort();   // a successful scan always ends with the end-of-input token
    return 0;
}
