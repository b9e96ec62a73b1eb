// The host session: builds the context the module sees and owns every
// service area for the length of one program run.
#include "host/runtime.h"

#include <cctype>
#include <cstdlib>
#include <unistd.h>

#include "host/catalogue.h"
#include "host/data/libraries.h"
#include "host/log.h"
#include "host/objects/objects.h"
#include "host/progress.h"
#include "host/step_state.h"
#include "host/store/large_blocks.h"

namespace host {

namespace {
// Set by the constructor and cleared by the destructor only while it still points at that session,
// so a newer session is never unset by an older one's end.
Session *g_session = nullptr;
// put_entry indexes a family's table with HOST_INDEX_OF, so every service index must stay below
// this count.
constexpr int kEntriesPerFamily = 256;
}  // namespace

Session &session()
{
    if (!g_session)
        std::abort();  // a host entry ran without a session: programmer error
    return *g_session;
}

Session::Session(Settings settings) : settings_(std::move(settings))
{
    // The stress configuration of CI adds its words to every run's list.
    if (const char *extra = std::getenv("DUALMAP_DEBUG_WORDS")) {
        // An empty variable adds nothing; otherwise the words are appended with one separating
        // blank, e.g. "A B" plus "C" gives "A B C".
        if (*extra)
            settings_.debug_words += std::string(settings_.debug_words.empty() ? "" : " ") + extra;
    }
    families_.assign(HOST_NFAMILIES, std::vector<host_fn>(kEntriesPerFamily, nullptr));
    family_pointers_.resize(HOST_NFAMILIES);
    // The context hands the module these raw pointers, so the inner vectors must never be resized
    // after this.
    for (int f = 0; f < HOST_NFAMILIES; ++f)
        family_pointers_[f] = families_[f].data();
    used_.assign(HOST_NFAMILIES, 0);
    for (int c = 0; c < 256; ++c) {
        upper_[c] = static_cast<unsigned char>(std::toupper(c));
        unsigned char k = 0;
        if (std::isalpha(c))
            k |= HOST_CT_ALPHA | HOST_CT_NAME;
        if (std::isdigit(c))
            k |= HOST_CT_DIGIT | HOST_CT_NAME;
        if (c == '_')
            k |= HOST_CT_NAME;
        // Classes overlap: '_' gets NAME here and PUNCT as well, since ispunct('_') is true in the
        // C locale.
        if (std::ispunct(c))
            k |= HOST_CT_PUNCT;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            k |= HOST_CT_BLANK;
        ctype_[c] = k;
    }
    context_.family = family_pointers_.data();
    context_.used = used_.data();
    context_.nfamilies = HOST_NFAMILIES;
    context_.alloc1 = &alloc1_;
    context_.alloc2 = &alloc2_;
    context_.upper = upper_;
    context_.ctype = ctype_;
    context_.missing = missing_value();
    context_.procarea = procarea_;
    context_.task = this;

    // The progress line is made before the log so the log can erase it before writing each line.
    progress_ = std::make_unique<Progress>(STDERR_FILENO, settings_.progress_after);
    log_ = std::make_unique<Log>(settings_.log_file);
    log_->erase_before_lines(progress_.get());
    auto linesize = settings_.options.find("LINESIZE");
    if (linesize != settings_.options.end()) {
        int n = std::atoi(linesize->second.c_str());
        // Out-of-range or non-numeric values (atoi gives 0) leave the log's own line size.
        if (n >= 64 && n <= 256)
            log_->line_size = n;
    }
    catalogue_ = std::make_unique<Catalogue>();
    data_ = std::make_unique<DataLibraries>(settings_.work_dir, settings_.libraries);
    objects_ = std::make_unique<Objects>();

    // Set before the registrations so that any of them calling session() finds this session
    // instead of aborting.
    g_session = this;
    register_alloc_entries(*this);
    register_system_entries(*this);
    register_parser_entries(*this);
    register_data_entries(*this);
    register_object_entries(*this);
    register_store_entries(*this);
    register_listing_entries(*this);
}

Session::~Session()
{
    // The step's cleanups may hand blocks back to the kept list, so the step must end before the
    // kept blocks are freed.
    end_step();
    release_kept_blocks();
    if (g_session == this)
        g_session = nullptr;
}

void Session::put_entry(int service, host_fn entry)
{
    families_[HOST_FAMILY_OF(service)][HOST_INDEX_OF(service)] = entry;
}

void Session::begin_step()
{
    // A step still open is ended first, so two steps never share state.
    end_step();
    step_ = std::make_unique<StepState>();
    procarea_[0] = procarea_[1] = nullptr;
}

void Session::end_step()
{
    if (!step_)
        return;
    progress_->end_step();
    // Its cleanups and leftover blocks are released before objects and data learn the end code.
    step_.reset();  // runs the step's cleanups
    objects_->end_step();
    data_->end_step(end_code);
    procarea_[0] = procarea_[1] = nullptr;
    end_target = nullptr;
}

double missing_value()
{
    // A quiet NaN with a payload of our own: exponent bits all ones.
    uint64_t bits = 0xFFF8000000000000ull | 0x2E;
    double d;
    static_assert(sizeof d == sizeof bits, "double is 64 bits");
    // The bits are copied rather than cast so no aliasing rule is broken.
    __builtin_memcpy(&d, &bits, sizeof d);
    return d;
}

StepState::~StepState()
{
    // Cleanups run newest first and before the blocks are returned, so a cleanup can still use a
    // block.
    for (auto it = cleanups_.rbegin(); it != cleanups_.rend(); ++it)
        (*it)();
    for (auto &block : blocks)
        release_large_aware(block.first, block.second);
}

}  // namespace host
