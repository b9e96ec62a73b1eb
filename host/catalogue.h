// The host's message catalogue and text (title) catalogue.
//
// The module never holds user-visible wording: it issues messages by set and
// number (host_message) and asks for table titles, column headers and plot
// labels by number (host_catalog_title, host_catalog_text). This class is the
// one place those texts live, as two tables sorted by code so that they can
// be reviewed together. Each entry declares the arguments its callers pass
// ("i" int, "d" double, "s" NUL-terminated text, in order) and the tests
// check every template's printf conversions against that declaration, so a
// template can never read an argument of another type or one not passed.
#ifndef DUALMAP_HOST_CATALOGUE_H
#define DUALMAP_HOST_CATALOGUE_H

#include <cstdarg>
#include <cstddef>
#include <string>

namespace host {

class Catalogue {
public:
    // Text: not a message line but a word the module fetches by number
    // (margin label, row label prefix); formatted without any prefix.
    enum class Severity { Error, Warning, Note, Text };

    // args: one letter per argument the caller passes, in order: 'i' int,
    // 'd' double, 's' const char * (NUL-terminated). text: printf template
    // whose conversions consume exactly args.
    struct Message {
        int set;
        int number;
        Severity severity;
        const char *args;
        const char *text;
    };
    struct Title {
        int number;
        const char *args;
        const char *text;
    };

    // A read-only view of one of the tables, in code order.
    template <typename T>
    struct Table {
        const T *first;
        std::size_t count;
        const T *begin() const { return first; }
        const T *end() const { return first + count; }
    };

    // The whole tables, sorted by (set, number) and by number.
    static Table<Message> messages();
    static Table<Title> titles();

    // The message (set, number), or null when the catalogue has none.
    const Message *find(int set, int number) const;

    // The full line for message (set, number) with args consumed as the
    // entry declares: "ERROR: DUALMAP: ...", "WARNING: DUALMAP: ...",
    // "NOTE: DUALMAP: ...", or the bare text of a Text entry. An unknown
    // message gives a warning line naming set and number and reads no
    // argument. Never throws except std::bad_alloc.
    std::string format(int set, int number, va_list args) const;

    // The template of title number, or null when unknown.
    const char *title(int number) const;

    // Title number filled in with args as the entry declares; an unknown
    // number gives "Text <number>" and reads no argument.
    std::string format_title(int number, va_list args) const;

    // What host_catalog_title(set, number) answers: the title template for
    // set 0, the message template of (set, number) otherwise; null if none.
    const char *text(int set, int number) const;

    // The argument letters that template's conversions consume, in order
    // ("%.*s" gives "is", "%%" nothing); "?" when a conversion is outside
    // the supported int/double/text set (%n, %p, length modifiers, ...).
    static std::string conversions(const char *templ);

    // The line prefix of a severity: "ERROR: ", "WARNING: ", "NOTE: ", "".
    static const char *prefix(Severity severity);
};

}  // namespace host

#endif
