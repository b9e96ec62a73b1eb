// The parser's entries in the host context: statement parsing, the parser
// context, routine binding and the parser set-up services the procedure
// environment calls at the start of each run.
//
// host_parse_statements scans the step's text, parses it with the grammar
// of the descriptor, carries out the actions and leaves the parse result in
// the environment block. Errors go to the log with their program line and
// column; any of them sets the block's parse error indicator. Everything
// the parse result points to belongs to the step and is freed when it ends.
// No exception leaves these entries.
#include <cstdint>
#include <cstring>
#include <memory>

#include "host/log.h"
#include "host/parser/earley.h"
#include "host/parser/grammar_view.h"
#include "host/parser/scanner.h"
#include "host/parser/semantics.h"
#include "host/runtime.h"
#include "host/step_state.h"
#include "module/host_abi.h"

namespace host {

namespace {

using parser::GrammarView;

// The two parsing routines a module binds; their handles only need to be
// distinct and non-null.
const int kRoutine121 = HOST_PARSER_ROUTINE1;
// Where the environment block keeps the parse result and the error mark.
constexpr size_t kEnvParseResult = 0;
constexpr size_t kEnvParseError = 24;
const int kRoutine236 = HOST_PARSER_ROUTINE2;

// A parser context: the grammar read from a descriptor, kept for the step
// so that a second parse with the same tables need not read it again.
struct ParserContext {
    const void *productions = nullptr;  // tables the grammar was read from
    GrammarView grammar;
};

const void *pointer_at(const unsigned char *block, int offset)
{
    const void *p;
    std::memcpy(&p, block + offset, sizeof p);
    return p;
}

void set_parse_error(unsigned char *env, int16_t value)
{
    std::memcpy(env + kEnvParseError, &value, sizeof value);
}

void report(Session &s, const parser::Token &t, const std::string &text)
{
    s.log().error("line " + std::to_string(t.line) + ", column " + std::to_string(t.column) + ": " +
                  text + ".");
}

// The grammar of the descriptor, read once per context.
const GrammarView *grammar_for(const unsigned char *d, ParserContext *ctx,
                               std::unique_ptr<ParserContext> *local, std::string *error)
{
    const void *tables = pointer_at(d, HOST_GD_PRODUCTIONS);
    if (ctx && ctx->productions == tables)
        return &ctx->grammar;
    if (!ctx) {
        *local = std::make_unique<ParserContext>();
        ctx = local->get();
    }
    ctx->productions = nullptr;
    if (!ctx->grammar.load(d, error))
        return nullptr;
    ctx->productions = tables;
    return &ctx->grammar;
}

int parse_statements_impl(Session &s, unsigned char *d, unsigned char *env, int mode)
{
    set_parse_error(env, 0);
    StepState *step = s.step();
    if (!step) {
        s.log().error("the statement parser was called outside a procedure step.");
        set_parse_error(env, 1);
        return 1;
    }
    if (pointer_at(d, HOST_GD_ROUTINE1) != &kRoutine121 || pointer_at(d, HOST_GD_ROUTINE2) != &kRoutine236) {
        s.log().error("the procedure did not bind the statement parser's routines.");
        set_parse_error(env, 1);
        return 1;
    }
    auto *ctx = static_cast<ParserContext *>(const_cast<void *>(pointer_at(d, HOST_GD_CONTEXT)));
    std::unique_ptr<ParserContext> local;
    std::string why;
    const GrammarView *g = grammar_for(d, ctx, &local, &why);
    if (!g) {
        s.log().error("the procedure's grammar cannot be used: " + why + ".");
        set_parse_error(env, 1);
        return 1;
    }

    std::vector<parser::Token> tokens;
    parser::ScanError scan_error;
    if (!parser::scan(step->text, step->first_line, &tokens, &scan_error)) {
        s.log().error("line " + std::to_string(scan_error.line) + ", column " +
                      std::to_string(scan_error.column) + ": " + scan_error.message + ".");
        set_parse_error(env, 1);
        return 1;
    }

    std::function<void(const std::string &)> syn, sem;
    if (mode & 2)
        syn = [&s](const std::string &line) { s.log().line("SYN: " + line); };
    if (mode & 1)
        sem = [&s](const std::string &line) { s.log().line("SEM: " + line); };

    std::vector<parser::Event> events;
    parser::SyntaxError syntax;
    if (!parser::parse_tokens(*g, tokens, &events, &syntax, syn)) {
        report(s, tokens[static_cast<size_t>(syntax.token)], syntax.message);
        set_parse_error(env, 1);
        return 1;
    }

    int16_t nslots;
    std::memcpy(&nslots, d + HOST_GD_NSLOTS, sizeof nslots);
    auto out = std::make_shared<parser::ParseOutput>(nslots > 0 ? nslots : HOST_PR_NSLOTS);
    step->on_end([out] {});
    int problems = parser::run_actions(
        *g, tokens, events, s.data(), out.get(),
        [&s, &tokens](int at, const std::string &text) { report(s, tokens[static_cast<size_t>(at)], text); },
        sem);
    for (const std::string &warning : out->warnings)
        s.log().warning(warning + ".");
    unsigned char *result = out->result.data();
    std::memcpy(env + kEnvParseResult, &result, sizeof result);
    if (problems > 0) {
        set_parse_error(env, 1);
        return 1;
    }
    return 0;
}

int parse_statements(void *descriptor, void *environment, int mode, void *, int, int) noexcept
{
    auto *env = static_cast<unsigned char *>(environment);
    if (!env)
        return 1;
    try {
        Session &s = session();
        if (!descriptor) {
            s.log().error("the statement parser was given no grammar.");
            set_parse_error(env, 1);
            return 1;
        }
        return parse_statements_impl(s, static_cast<unsigned char *>(descriptor), env, mode);
    } catch (...) {
        set_parse_error(env, 1);
        return 1;
    }
}

void *parser_context() noexcept
{
    try {
        StepState *step = session().step();
        if (!step)
            return nullptr;
        auto ctx = std::make_shared<ParserContext>();
        step->on_end([ctx] {});
        return ctx.get();
    } catch (...) {
        return nullptr;
    }
}

void *bind_routine(int family, int index, void *, void *) noexcept
{
    if (family == HOST_PARSER_FAMILY && index == HOST_PARSER_ROUTINE1)
        return const_cast<int *>(&kRoutine121);
    if (family == HOST_PARSER_FAMILY && index == HOST_PARSER_ROUTINE2)
        return const_cast<int *>(&kRoutine236);
    return nullptr;
}

// Parser set-up services: values the host parser would keep per run. This
// parser needs none of them, so each answers a fixed nonzero value.
int64_t setup_116(void *, void *) noexcept { return 0x116; }
int64_t setup_117(void *, void *) noexcept { return 0x117; }
int64_t setup_119(void *, void *) noexcept { return 0x119; }
int64_t setup_132(void *, void *) noexcept { return 0x132; }
int64_t setup_118(void *, void *out) noexcept
{
    if (out) {
        const int64_t value = 0x118;
        std::memcpy(out, &value, sizeof value);
    }
    return 0x118;
}

}  // namespace

void register_parser_entries(Session &s)
{
    s.register_entry<HOST_PARSE_STATEMENTS>(&parse_statements);
    s.register_entry<HOST_PARSER_CONTEXT>(&parser_context);
    s.register_entry<HOST_BIND_ROUTINE>(&bind_routine);
    s.register_entry<HOST_PARSER_SETUP_116>(&setup_116);
    s.register_entry<HOST_PARSER_SETUP_117>(&setup_117);
    s.register_entry<HOST_PARSER_SETUP_118>(&setup_118);
    s.register_entry<HOST_PARSER_SETUP_119>(&setup_119);
    s.register_entry<HOST_PARSER_SETUP_132>(&setup_132);
}

}  // namespace host
