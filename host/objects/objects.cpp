// The root object and the output manager of the host's object system.
#include "host/objects/objects.h"

#include "host/log.h"
#include "host/runtime.h"
#include "host/step_state.h"

namespace host {

namespace {

// Each request table has 16 chains; an id's low four bits choose its chain.
constexpr uint32_t kChainMask = 15;
// The number of method slots every object gets, indexed by the HOST_METHOD_* constants.
constexpr int kMethodCount = 8;

// Valid only on headers built by build_table, whose data field points back at the owning
// HostObject.
HostObject *from_header(void *object)
{
    return static_cast<HostObject *>(static_cast<host_object *>(object)->data);
}

// Builds the chains of an object from its entries.
void build_table(HostObject &o, const std::vector<int64_t> &ids, host_request_fn routine)
{
    // The entries are sized before any address is taken. The chains hold pointers into this
    // vector, so it must not grow afterwards.
    o.entries.resize(ids.size());
    o.chains.assign(kChainMask + 1, nullptr);
    for (size_t k = 0; k < ids.size(); ++k) {
        host_request_entry &e = o.entries[k];
        e.id = static_cast<uint32_t>(ids[k]);
        e.context = nullptr;
        e.routine = routine;
        // The entry value is the id itself, so a routine shared by many ids learns which one was
        // asked.
        e.value = ids[k];
        // Each entry is pushed at the head of its chain, so for a repeated id the later entry is
        // the one dispatch finds.
        e.next = o.chains[e.id & kChainMask];
        o.chains[e.id & kChainMask] = &e;
    }
    // The table points into o.chains and the header into o.table, so a HostObject must stay where
    // it was built. Objects are therefore only held through unique_ptr.
    o.table.mask = kChainMask;
    o.table.chains = o.chains.data();
    o.table.next = nullptr;
    o.header.requests = &o.table;
    o.header.data = &o;
}

int64_t no_method(void *, void *, int64_t, int64_t, void *) noexcept { return 0; }

// Only HOST_REQ_CREATE is answered. It makes a new output manager and writes its header into each
// result-object slot of the list.
int64_t root_request(void *, void *, int64_t value, int64_t, const host_param *params) noexcept
{
    if (value != HOST_REQ_CREATE)
        return HOST_REQUEST_UNKNOWN;
    try {
        host_object *manager = session().objects().create_manager();
        for (const host_param *p = params; p && p->tag; ++p) {
            if (p->tag == HOST_TAG_RESULT_OBJECT && p->v.out)
                *static_cast<void **>(p->v.out) = manager;
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

// The manager answers every request it knows by recording it.
int64_t manager_request(void *object, void *, int64_t value, int64_t argument,
                        const host_param *params) noexcept
{
    try {
        RecordedRequest r;
        r.id = value;
        r.argument = argument;
        r.params = copy_params(params);
        HostObject *o = from_header(object);
        o->received.push_back(std::move(r));
        // A request the delivery does not handle still answers 0. It has been recorded in
        // received, which is what the renderers read.
        int64_t answer = o->delivery ? o->delivery->manager_request(value, params) : HOST_REQUEST_UNKNOWN;
        return answer == HOST_REQUEST_UNKNOWN ? 0 : answer;
    } catch (...) {
        return -1;
    }
}

// Every graphics-query slot gets 1 or 0 from the graphics setting copied at registration.
int64_t manager_query(void *, void *, int64_t, int64_t, void *query) noexcept
{
    for (auto *p = static_cast<host_param *>(query); p && p->tag; ++p) {
        if (p->tag == HOST_TAG_GRAPHICS_QUERY && p->v.out)
            *static_cast<unsigned char *>(p->v.out) = session().objects().graphics ? 1 : 0;
    }
    return 0;
}

// Marks the end, then lets the delivery hand any table not yet rendered to its sinks.
int64_t manager_end(void *object, void *, int64_t, int64_t, void *) noexcept
{
    try {
        HostObject *o = from_header(object);
        o->ended = true;
        if (o->delivery)
            o->delivery->end();
        return 0;
    } catch (...) {
        return -1;
    }
}

// Requests on a table's data object.
int64_t data_request(void *object, void *, int64_t value, int64_t, const host_param *params) noexcept
{
    try {
        HostObject *o = from_header(object);
        return o->delivery ? o->delivery->data_request(o->index, value, params) : HOST_REQUEST_UNKNOWN;
    } catch (...) {
        return -1;
    }
}

// The release entry of a group object.
int64_t group_release(void *object, void *, int64_t, int64_t, void *) noexcept
{
    try {
        HostObject *o = from_header(object);
        if (o->delivery)
            o->delivery->release_group(o->index);
        return 0;
    } catch (...) {
        return -1;
    }
}

void set_methods(HostObject &o)
{
    // Every slot starts as the do-nothing method, and the header points into this vector. Callers
    // then overwrite single slots.
    o.methods.assign(kMethodCount, host_method{host_method_entry(&no_method), nullptr});
    o.header.methods = o.methods.data();
}

}  // namespace

std::unique_ptr<HostObject> make_object(const std::vector<int64_t> &ids, host_request_fn routine)
{
    auto o = std::make_unique<HostObject>();
    set_methods(*o);
    build_table(*o, ids, routine);
    return o;
}

std::unique_ptr<HostObject> make_data_object()
{
    return make_object({HOST_REQ_DEFINE_COLUMN, HOST_REQ_COLUMNS_END, HOST_REQ_ADD_ROW, HOST_REQ_ROWS_END},
                       &data_request);
}

std::unique_ptr<HostObject> make_group_object()
{
    // A group has no request ids, so every request on it answers HOST_REQUEST_UNKNOWN. Only its
    // release method acts.
    auto o = make_object({}, &data_request);
    o->methods[HOST_METHOD_RELEASE].fn = host_method_entry(&group_release);
    return o;
}

std::vector<RecordedParam> copy_params(const host_param *params)
{
    std::vector<RecordedParam> out;
    for (const host_param *p = params; p && p->tag; ++p) {
        RecordedParam r;
        r.tag = p->tag;
        r.type = p->type;
        // Counted texts are copied by their length and text objects up to their NUL. Object
        // parameters keep only tag and type. Any other type is stored as its integer.
        switch (p->type) {
        case HOST_PTYPE_TEXT:
            if (p->v.p)
                r.text.assign(static_cast<const char *>(p->v.p), static_cast<size_t>(p->length));
            break;
        case HOST_PTYPE_TEXTOBJ:
            if (p->v.p)
                r.text = static_cast<const char *>(p->v.p);
            break;
        case HOST_PTYPE_DOUBLE:
            r.real = p->v.d;
            break;
        case HOST_PTYPE_OBJECT:
            break;
        default:
            r.integer = p->v.i;
        }
        out.push_back(std::move(r));
    }
    return out;
}

int64_t dispatch_request(void *object, int64_t id, int64_t argument, const host_param *params)
{
    if (!object)
        return HOST_REQUEST_UNKNOWN;
    auto *o = static_cast<host_object *>(object);
    for (host_request_table *t = o->requests; t; t = t->next) {
        // The id is cut to 32 bits both to choose the chain and to compare, so id 0x13 is looked
        // up in chain 3. Tables linked by next are searched in order.
        for (host_request_entry *e = t->chains[static_cast<uint32_t>(id) & t->mask]; e; e = e->next) {
            if (e->id == static_cast<uint32_t>(id))
                return e->routine(object, e->context, e->value, argument, params);
        }
    }
    return HOST_REQUEST_UNKNOWN;
}

Objects::Objects() : root_(std::make_unique<HostObject>())
{
    set_methods(*root_);
    // The root answers only creation; everything else comes from the manager it creates.
    build_table(*root_, {HOST_REQ_CREATE}, &root_request);
}

Objects::~Objects() = default;

host_object *Objects::create_manager()
{
    // Replacing manager_ destroys a manager that end_step has not yet moved, together with its
    // delivery and that delivery's child objects.
    manager_ = std::make_unique<HostObject>();
    set_methods(*manager_);
    manager_->methods[HOST_METHOD_QUERY].fn = host_method_entry(&manager_query);
    manager_->methods[HOST_METHOD_END].fn = host_method_entry(&manager_end);
    // Set-up requests of a step, the notes the eigen solver adds, the table
    // requests and graphs.
    build_table(*manager_,
                {HOST_REQ_NOTE, HOST_REQ_STEP_OPEN, HOST_REQ_STEP_TITLE, HOST_REQ_OPEN_GROUP,
                 HOST_REQ_MATRIX_TABLE, HOST_REQ_CREATE, HOST_REQ_CREATE_OUTPUT,
                 HOST_REQ_EMIT_OUTPUT, HOST_REQ_STATS_FRAME, HOST_REQ_GRAPH, HOST_REQ_CASE_COUNTS},
                &manager_request);
    // The listing gets each table as it completes; when a report file is
    // asked for, the report keeps a copy for the files written after the step.
    const Settings &st = session().settings();
    // The listing always receives each table, and the report sinks are chained in only when a
    // JSON, HTML or plots output was asked for. The step number is 0 outside a step.
    output::Sinks sinks = output::listing_sink();
    if (!st.json_file.empty() || !st.html_file.empty() || !st.plots_dir.empty()) {
        const int step = session().step() ? session().step()->number : 0;
        sinks = output::chain_sinks(sinks, output::report_sinks(report, step));
    }
    // Messages from the choice mapping go to the log as warnings.
    sinks = output::map_choice_sinks(std::move(sinks), report.choice,
                                     [](const std::string &text) { session().log().warning(text); });
    // The manager owns its delivery; children reach it through the raw delivery pointer.
    manager_->own_delivery = std::make_unique<output::Delivery>(std::move(sinks));
    manager_->delivery = manager_->own_delivery.get();
    return &manager_->header;
}

const char *Objects::text_object(const std::string &text)
{
    // A deque keeps earlier strings in place as new ones are pushed, so each returned pointer
    // stays valid for the session.
    texts_.push_back(text);
    return texts_.back().c_str();
}

void Objects::listing_line(const std::string &text)
{
    // Outside a step, lines bypass the table order and are written straight to the listing.
    if (manager_ && manager_->delivery)
        manager_->delivery->line(text);
    else
        output::write_listing(text + "\n");
}

int Objects::listing_lines_on_page() const
{
    return manager_ && manager_->delivery ? manager_->delivery->lines_on_page() : -1;
}

void Objects::end_step()
{
    // The ended step's manager becomes the output model. The one kept before is destroyed, and
    // manager_ becomes null, so later listing lines go straight to the listing.
    last_manager_ = std::move(manager_);
}

namespace {

int object_root(void **root, int) noexcept
{
    if (!root)
        return -1;
    *root = session().objects().root();
    return 0;
}

int64_t object_request(void *object, int64_t id, int64_t argument, const host_param *params) noexcept
{
    return dispatch_request(object, id, argument, params);
}

void *text_object(const char *text, int length) noexcept
{
    try {
        // A null text or a length of 0 or less gives an empty text object rather than a failure.
        std::string t = text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
        return const_cast<char *>(session().objects().text_object(t));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void register_object_entries(Session &s)
{
    // The graphics answer is fixed from the settings when the entries are registered.
    s.objects().graphics = s.settings().plots;
    s.register_entry<HOST_OBJECT_ROOT>(&object_root);
    s.register_entry<HOST_OBJECT_REQUEST>(&object_request);
    s.register_entry<HOST_TEXT_OBJECT>(&text_object);
    output::register_output_entries(s);
}

}  // namespace host
