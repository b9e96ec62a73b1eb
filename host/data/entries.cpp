// The data services the module calls (module/host_abi.h): attributes, BY
// groups, observation reading through read lists, output through write
// lists, and the small text services (numbers as text, numbered names,
// catalogue texts).
//
// Every entry catches everything. Bad data is reported in the log where
// it is found (naming the file, line and column, or the variable and
// observation) and then ends the step, so that no BY group is analysed
// with part of its observations and no output data set keeps part of its
// groups. The step is ended from the entry's own frame only after every
// object of the failed work is gone, because ending it does not return.
#include <cstdio>
#include <cstring>

#include "host/catalogue.h"
#include "host/data/libraries.h"
#include "host/data/reader.h"
#include "host/data/writer.h"
#include "host/log.h"
#include "host/parser/by_list.h"
#include "host/progress.h"
#include "host/runtime.h"
#include "module/host_abi.h"

namespace host {

namespace {

// Ends the running step with code (its error is in the log already);
// returns only when no step is running.
void end_step_now(int code) noexcept
{
    // When the session has no end target the call is skipped and control comes back, so every
    // caller still returns its own failure code afterwards.
    Session &s = session();
    if (s.end_target)
        s.entry<HOST_END_PROCEDURE>()(code, 0);
}

void log_error(const std::string &text) noexcept
{
    // Any exception thrown while logging is swallowed, so this can be called from the catch blocks
    // of the noexcept entries without anything escaping.
    try {
        session().log().error(text);
    } catch (...) {
    }
}

DataSet *dataset(void *handle)
{
    // The module's opaque handle is cast without any check, so every entry tests it for null
    // before using it.
    return static_cast<DataSet *>(handle);
}

// ---- attributes and BY groups ------------------------------------------

int data_attribute(void *handle, int code, void *out) noexcept
{
    // Returns 0 when out was filled and 1 for a null handle or out, an unknown code or an
    // exception. For READY, out must hold an int; for TYPE, it must hold 8 bytes.
    DataSet *ds = dataset(handle);
    if (!ds || !out)
        return 1;
    try {
        // Output data sets are always reported as not ready. An input data set is ready when a
        // reader can be had. A reader failure is logged but still returns 0, with ready left at 0.
        if (code == HOST_ATTR_READY) {
            int ready = 0;
            std::string error;
            if (!ds->output) {
                if (reader_of(*ds, &error))
                    ready = 1;
                else
                    log_error(error);
            }
            std::memcpy(out, &ready, sizeof ready);
            return 0;
        }
        if (code == HOST_ATTR_TYPE) {
            char type[8];
            // The type is copied blank-padded into exactly 8 bytes with no terminator. An empty
            // type becomes DATA, and a longer type is cut at 8, so "VIEW" is returned as "VIEW
            // ".
            std::string t = ds->type.empty() ? "DATA" : ds->type;
            std::memset(type, ' ', sizeof type);
            std::memcpy(type, t.data(), t.size() < sizeof type ? t.size() : sizeof type);
            std::memcpy(out, type, sizeof type);
            return 0;
        }
    } catch (...) {
    }
    return 1;
}

// Passes on the reader's result: above 0 for a new group, 0 when no group is left, below 0 on
// error. The session's BY line and BY values are reset on error and on 0, so a stale group's text
// never lingers.
int next_group(DataSet *ds) noexcept
{
    try {
        Session &s = session();
        std::string error;
        DataReader *reader = reader_of(*ds, &error);
        int got = reader ? reader->next_group(&error) : -1;
        if (got < 0) {
            log_error(error);
            s.data().set_by_line(std::string());
            s.data().set_by_values({});
            return -1;
        }
        s.data().set_by_line(got > 0 ? reader->by_line() : std::string());
        if (got > 0)
            s.progress().begin_group(!s.data().by_line().empty());
        s.data().set_by_values(got > 0 ? reader->by_values() : std::vector<std::pair<std::string, std::string>>());
        if (got > 0 && !s.data().by_line().empty())
            s.log().line(s.data().by_line());
        return got;
    } catch (...) {
        log_error("the observations of a data set could not be read (out of memory).");
        return -1;
    }
}

// A null handle is treated as "no more groups". On error the step is ended, and if that returns
// the module is also told 0.
int next_by_group(void *handle) noexcept
{
    if (!handle)
        return 0;
    int got = next_group(dataset(handle));
    if (got < 0) {
        end_step_now(DMAP_DATA_ERROR);
        return 0;
    }
    return got;
}

// Only rewinding to the start of the current group is supported. Any other request returns 1
// without logging, which data_position passes on as 1 without ending the step.
int reposition(DataSet *ds, int request) noexcept
{
    try {
        if (request != HOST_POSITION_GROUP)
            return 1;
        std::string error;
        DataReader *reader = reader_of(*ds, &error);
        if (reader && reader->rewind_group(&error)) {
            session().progress().rewound();
            return 0;
        }
        log_error(error);
        return -1;
    } catch (...) {
        return -1;
    }
}

int data_position(void *handle, int request) noexcept
{
    if (!handle)
        return 1;
    int rc = reposition(dataset(handle), request);
    if (rc < 0)
        end_step_now(DMAP_DATA_ERROR);
    // Both an unsupported request and a failed rewind reach the module as 1. Only the failure has
    // already ended the step.
    return rc == 0 ? 0 : 1;
}

// Only checks the request and stores nothing. Every number must be a 1-based variable number: with
// 3 variables, {1,3} gives 0 while {0} or {4} gives 1. A count of 0 is accepted even with null
// numbers.
int data_request(void *handle, int request, const int32_t *numbers, int count) noexcept
{
    DataSet *ds = dataset(handle);
    if (!ds || request != HOST_REQUEST_FORMATTED || count < 0 || (count > 0 && !numbers))
        return 1;
    for (int k = 0; k < count; ++k) {
        if (numbers[k] < 1 || static_cast<size_t>(numbers[k]) > ds->vars.size())
            return 1;
    }
    return 0;
}

// ---- reading ------------------------------------------------------------

int read_one(DataSet *ds, const void **record) noexcept
{
    // A null row from the reader means the group is used up. That counts as a group read, not as
    // an error, and the module sees a null record.
    try {
        std::string error;
        DataReader *reader = reader_of(*ds, &error);
        const Row *row = nullptr;
        if (!reader || reader->read(&row, &error) < 0) {
            log_error(error);
            return -1;
        }
        *record = row;
        if (row)
            session().progress().observation();
        else
            session().progress().group_read();
        return 0;
    } catch (...) {
        log_error("the observations of a data set could not be read (out of memory).");
        return -1;
    }
}

int read_next(void *handle, const void **record) noexcept
{
    // The record is cleared before the other checks, so the module sees null after any failure.
    if (!record)
        return 1;
    *record = nullptr;
    if (!handle)
        return 1;
    if (read_one(dataset(handle), record) < 0) {
        end_step_now(DMAP_DATA_ERROR);
        return 1;
    }
    return 0;
}

// The list must belong to this data set's current reader, and the fetch must bind to the block.
// Otherwise it is reported as a request for places the list does not have.
int read_rows(DataSet *ds, ReadList *list, const void *origin, void *block, long stride, int max,
              int *count) noexcept
{
    try {
        std::string error;
        DataReader *reader = reader_of(*ds, &error);
        if (!reader) {
            log_error(error);
            return -1;
        }
        RowFetch fetch;
        if (list->owner != reader ||
            !fetch.bind(*ds, *list, static_cast<const char *>(origin), static_cast<char *>(block),
                        static_cast<size_t>(stride))) {
            log_error("data set " + ds->name + ": a block of observations was asked for places its read list "
                      "does not have");
            return -1;
        }
        size_t got = 0;
        // The count and the progress are updated before the status is checked, so rows delivered
        // before an error are still reported. When fewer rows than max arrive the group is
        // finished: max 100 and got 37 records a group read. With max 0 no group read is recorded.
        const int status = reader->read_block(fetch, static_cast<size_t>(max), &got, &error);
        *count = static_cast<int>(got);
        session().progress().observations(static_cast<long>(got));
        if (status < 0) {
            log_error(error);
            return -1;
        }
        if (got < static_cast<size_t>(max))
            session().progress().group_read();
        return 0;
    } catch (...) {
        log_error("the observations of a data set could not be read (out of memory).");
        return -1;
    }
}

int read_block(void *handle, void *list, const void *origin, void *block, long stride, int max, int *count) noexcept
{
    if (!count)
        return 1;
    *count = 0;
    // The stride must be positive and max must not be negative. Either failure returns 1 without
    // ending the step.
    if (!handle || !list || !origin || !block || stride <= 0 || max < 0)
        return 1;
    if (read_rows(dataset(handle), static_cast<ReadList *>(list), origin, block, stride, max, count) < 0) {
        end_step_now(DMAP_DATA_ERROR);
        return 1;
    }
    return 0;
}

// Counting a group consumes it: the counted observations and the finished group both go to the
// progress tracker, just as a full read would.
int count_one_group(DataSet *ds, int64_t *count) noexcept
{
    try {
        std::string error;
        DataReader *reader = reader_of(*ds, &error);
        if (!reader || reader->count_group(count, &error) < 0) {
            log_error(error);
            return -1;
        }
        session().progress().observations(static_cast<long>(*count));
        session().progress().group_read();
        return 0;
    } catch (...) {
        log_error("the observations of a data set could not be read (out of memory).");
        return -1;
    }
}

int read_count(void *handle, int64_t *count) noexcept
{
    if (!count)
        return 1;
    *count = 0;
    if (!handle)
        return 1;
    if (count_one_group(dataset(handle), count) < 0) {
        end_step_now(DMAP_DATA_ERROR);
        return 1;
    }
    return 0;
}

// A nonzero status reported by the module ends the step. Write-side statuses use DMAP_HOST_FAILED
// and all others use DMAP_DATA_ERROR. The status is returned unchanged if ending does not return.
int read_status(int status, int mode) noexcept
{
    if (status == 0)
        return 0;
    end_step_now(mode == HOST_STATUS_WRITE ? DMAP_HOST_FAILED : DMAP_DATA_ERROR);
    return status;
}

// Variable numbers are 1-based, and numeric variables always report length 8. The name and label
// pointers point into the Variable's strings, so they stay valid only while those strings are
// unchanged.
int varinfo(void *handle, int number, host_vardesc *out) noexcept
{
    DataSet *ds = dataset(handle);
    if (!ds || !out || number < 1 || static_cast<size_t>(number) > ds->vars.size())
        return 1;
    const Variable &v = ds->vars[static_cast<size_t>(number - 1)];
    std::memset(out, 0, sizeof *out);
    out->type = v.numeric ? HOST_VAR_NUMERIC : HOST_VAR_CHARACTER;
    out->length = v.numeric ? 8 : v.length;
    out->name_length = static_cast<int32_t>(v.name.size());
    out->label_length = static_cast<int32_t>(v.label.size());
    out->format_width = format_width(v.format, v.numeric);
    out->number = v.number;
    out->name = v.name.c_str();
    out->label = v.label.c_str();
    return 0;
}

// The reader is created lazily and shared by every read list of the data set. Output data sets are
// refused, and the integer argument is ignored.
int readlist_create(void *handle, int, void **list) noexcept
{
    if (!list)
        return 1;
    *list = nullptr;
    DataSet *ds = dataset(handle);
    if (!ds || ds->output)
        return 1;
    try {
        if (!ds->reader)
            ds->reader = std::make_shared<DataReader>(*ds);
        *list = ds->reader->make_list();
        return 0;
    } catch (...) {
        return 1;
    }
}

// Refuses a closed or ownerless list, a variable number outside 1..nvars and any mode other than
// formatted or raw. The item stores the 0-based index, and the trailing integer arguments are
// ignored.
int readlist_add(void *handle, int number, int, void *dest, int length, int mode, int, int) noexcept
{
    auto *list = static_cast<ReadList *>(handle);
    if (!list || !list->owner || list->closed || !dest || length <= 0 || number < 1 ||
        static_cast<size_t>(number) > list->nvars || (mode != HOST_READ_FORMATTED && mode != HOST_READ_RAW))
        return 1;
    try {
        ReadItem item{number - 1, static_cast<char *>(dest), length, mode == HOST_READ_FORMATTED};
        list->owner->add_item(list, item);
        return 0;
    } catch (...) {
        return 1;
    }
}

// The record must be a Row obtained from read_next. The owning reader copies its values into the
// destinations added to this list.
int readlist_fetch(void *handle, const void *record) noexcept
{
    auto *list = static_cast<ReadList *>(handle);
    if (!list || !record || !list->owner)
        return 1;
    try {
        list->owner->fetch(*list, *static_cast<const Row *>(record));
        return 0;
    } catch (...) {
        return 1;
    }
}

// Nothing is prepared here; any non-null list counts as ready.
int readlist_ready(void *handle) noexcept
{
    return handle ? 0 : 1;
}

// Only marks the list closed so that later adds are refused. The list is not freed here.
int readlist_close(void *handle) noexcept
{
    auto *list = static_cast<ReadList *>(handle);
    if (!list)
        return 1;
    list->closed = true;
    return 0;
}

// ---- writing ------------------------------------------------------------

int writelist_create(void *handle, int count, int, void **list) noexcept
{
    // Each output data set gets one writer, so a second create fails. The writer itself serves as
    // the list handle. A data set with a table writes through a batch obtained from the session
    // for its path.
    if (!list)
        return 1;
    *list = nullptr;
    DataSet *ds = dataset(handle);
    if (!ds || !ds->output || ds->writer)
        return 1;
    try {
        std::shared_ptr<SqliteBatch> batch;
        if (!ds->table.empty())
            batch = session().data().sqlite_batch(ds->path);
        ds->writer = std::make_shared<DataWriter>(*ds, count, std::move(batch));
        *list = ds->writer.get();
        return 0;
    } catch (...) {
        return 1;
    }
}

// A missing BY list or a count of 0 or less means no BY grouping, and that succeeds. Otherwise
// count must equal the list's variable count, and the writer must accept the input data set's BY
// variables.
int writelist_by(void *handle, void *input, const void *bylist, int count, int) noexcept
{
    auto *writer = static_cast<DataWriter *>(handle);
    auto *by = static_cast<const parser::ByList *>(bylist);
    if (!writer || !input)
        return 1;
    if (!by || count <= 0)
        return 0;
    try {
        std::string error;
        if (static_cast<size_t>(count) != by->vars.size() || !writer->add_by(*dataset(input), by, &error)) {
            // The writer's own error is preferred. The generic mismatch text covers a count
            // mismatch, where no error was set.
            log_error(error.empty() ? "the BY list given for an output data set does not match the step's" : error);
            return 1;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

void var_descriptor_clear(host_vardesc *desc) noexcept
{
    if (desc)
        std::memset(desc, 0, sizeof *desc);
}

// The variable descriptor and value are handed to the writer. The integer arguments are ignored,
// and a failure is logged and returned as 1 without ending the step.
int writelist_add(void *handle, const host_vardesc *desc, int, const void *value, int, int, int) noexcept
{
    auto *writer = static_cast<DataWriter *>(handle);
    if (!writer || !desc)
        return 1;
    try {
        std::string error;
        if (!writer->add(*desc, value, &error)) {
            log_error(error);
            return 1;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

int writelist_ready(void *handle) noexcept
{
    auto *writer = static_cast<DataWriter *>(handle);
    if (!writer)
        return 1;
    try {
        std::string error;
        if (!writer->ready(&error)) {
            log_error(error);
            return 1;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

// The integer argument is ignored. Unlike data_output, a failure here only logs and returns 1.
int writelist_put(void *handle, int) noexcept
{
    auto *writer = static_cast<DataWriter *>(handle);
    if (!writer)
        return 1;
    try {
        std::string error;
        if (!writer->put(&error)) {
            log_error(error);
            return 1;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

int write_one(DataSet *ds) noexcept
{
    try {
        // The error text is preset so that a data set with no writer logs "no variables to write".
        // A writer that fails may replace it with its own text.
        std::string error = "data set " + ds->name + " has no variables to write";
        if (ds->writer && ds->writer->write(&error))
            return 0;
        log_error(error);
        return -1;
    } catch (...) {
        log_error("an observation could not be written (out of memory).");
        return -1;
    }
}

int data_output(void *handle) noexcept
{
    if (!handle)
        return 1;
    if (write_one(dataset(handle)) < 0) {
        // Write failures end the step with DMAP_HOST_FAILED, whereas read failures use
        // DMAP_DATA_ERROR.
        end_step_now(DMAP_HOST_FAILED);
        return 1;
    }
    return 0;
}

// ---- small text services ------------------------------------------------

void int_to_text(int64_t value, int width, char *out) noexcept
{
    // The number is right-aligned and blank-padded in exactly width bytes, with no terminator. For
    // example, 42 in width 5 gives "   42". When the digits, counting a minus sign, do not fit,
    // the field is all asterisks: 123456 in width 3 gives "***".
    if (!out || width <= 0)
        return;
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
    if (n > width) {
        std::memset(out, '*', static_cast<size_t>(width));
        return;
    }
    std::memset(out, ' ', static_cast<size_t>(width - n));
    std::memcpy(out + (width - n), buf, static_cast<size_t>(n));
}

// Trailing blanks are trimmed from the prefix (a negative length means it is NUL-terminated), and
// it is capped at 8. The number is appended and the whole name is cut to 8, blank-padded, and the
// used length is returned. For example, "COL " with 12 gives "COL12   " and 5, while "ABCDEFGH"
// with 7 gives "ABCDEFGH" and 8.
int numbered_name(const char *prefix, int prefix_length, int64_t number, char *out) noexcept
{
    if (!out)
        return 0;
    char name[64];
    int n = 0;
    if (prefix) {
        size_t len = prefix_length < 0 ? std::strlen(prefix) : static_cast<size_t>(prefix_length);
        while (len > 0 && prefix[len - 1] == ' ')
            --len;
        if (len > 8)
            len = 8;
        std::memcpy(name, prefix, len);
        n = static_cast<int>(len);
    }
    n += std::snprintf(name + n, sizeof name - static_cast<size_t>(n), "%lld", static_cast<long long>(number));
    if (n > 8)
        n = 8;
    std::memset(out, ' ', 8);
    std::memcpy(out, name, static_cast<size_t>(n));
    return n;
}

int message_text(int set, int number, const char **text, int *length) noexcept
{
    if (!text || !length)
        return 1;
    // The catalogue's own text is handed out without copying. An unknown set or number returns 1
    // and leaves text and length untouched.
    const char *t = session().catalogue().text(set, number);
    if (!t)
        return 1;
    *text = t;
    *length = static_cast<int>(std::strlen(t));
    return 0;
}

}  // namespace

// Binds each local function to its slot in the module interface. The module reaches these
// functions only through the session's entries.
void register_data_entries(Session &s)
{
    s.register_entry<HOST_DATA_ATTRIBUTE>(&data_attribute);
    s.register_entry<HOST_NEXT_BY_GROUP>(&next_by_group);
    s.register_entry<HOST_DATA_POSITION>(&data_position);
    s.register_entry<HOST_DATA_REQUEST>(&data_request);
    s.register_entry<HOST_READ_NEXT>(&read_next);
    s.register_entry<HOST_READ_COUNT>(&read_count);
    s.register_entry<HOST_READ_BLOCK>(&read_block);
    s.register_entry<HOST_READ_STATUS>(&read_status);
    s.register_entry<HOST_VARINFO>(&varinfo);
    s.register_entry<HOST_READLIST_CREATE>(&readlist_create);
    s.register_entry<HOST_READLIST_ADD>(&readlist_add);
    s.register_entry<HOST_READLIST_FETCH>(&readlist_fetch);
    s.register_entry<HOST_READLIST_READY>(&readlist_ready);
    s.register_entry<HOST_READLIST_CLOSE>(&readlist_close);
    s.register_entry<HOST_WRITELIST_CREATE>(&writelist_create);
    s.register_entry<HOST_WRITELIST_BY>(&writelist_by);
    s.register_entry<HOST_VAR_DESC_CLEAR>(&var_descriptor_clear);
    s.register_entry<HOST_WRITELIST_ADD>(&writelist_add);
    s.register_entry<HOST_WRITELIST_READY>(&writelist_ready);
    s.register_entry<HOST_WRITELIST_PUT>(&writelist_put);
    s.register_entry<HOST_DATA_OUTPUT>(&data_output);
    s.register_entry<HOST_INT_TO_TEXT>(&int_to_text);
    s.register_entry<HOST_NUMBERED_NAME>(&numbered_name);
    s.register_entry<HOST_MESSAGE_TEXT>(&message_text);
}

}  // namespace host
