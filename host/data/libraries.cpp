// Data libraries: name resolution, dictionaries and the data set handles
// of a step, and committing the output data sets when the step ends.
#include "host/data/libraries.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>

#include "host/data/csv.h"
#include "host/data/csv_dialect.h"
#include "host/data/postgres.h"
#include "host/data/reader.h"
#include "host/data/schema.h"
#include "host/data/sqlite.h"
#include "host/data/writer.h"
#include "host/files.h"
#include "host/log.h"
#include "host/progress.h"
#include "host/runtime.h"
#include "host/text.h"

namespace host {

namespace {

bool is_directory(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A member name: letters, digits and underscores, not starting with a digit.
bool valid_member(const std::string &name)
{
    // Names longer than 32 bytes are refused, as is the empty name; the test is bytewise, so a
    // non-ASCII byte fails `isalnum` in the C locale.
    if (name.empty() || name.size() > 32 || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// Files are looked up as written, then in lower case, so that WORK.Cars
// finds cars.csv as users expect on a case-sensitive file system.
std::string member_file(const std::string &dir, const std::string &member)
{
    std::string exact = dir + "/" + member + ".csv";
    if (exists(exact))
        return exact;
    std::string low = dir + "/" + lower(member) + ".csv";
    if (exists(low))
        return low;
    return exact;
}

bool ends_with(const std::string &s, const std::string &tail)
{
    // Only the end of `s` is lowered, so the match ignores case only when `tail` is given in lower
    // case, as every caller here does.
    return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

// The dictionary of a CSV file, read with the command line's dialect
// settings; what was found about the file goes to the log as notes.
bool load_csv_dictionary(DataSet *ds, std::string *error)
{
    struct stat st {};
    // A folder is refused before anything is opened or locked, so the message names the real cause
    // rather than a read error.
    if (stat(ds->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = ds->path + " is a folder, not a CSV file";
        return false;
    }
    const Settings &settings = session().settings();
    CsvRequest request;
    request.delimiter = settings.csv_delimiter;
    request.decimal = settings.csv_decimal;
    request.na = settings.na_markers;
    std::unique_ptr<PinnedFile> pinned_schema;
    {
        // The data file and its schema are taken as one run left them, and
        // held open so the observations come from the same file.
        DirectoryLock lock(ds->path, false);
        int fd = ::open(ds->path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            *error = "cannot open file " + ds->path + ": " + std::strerror(errno);
            return false;
        }
        // The handle is stored on the data set before the schema is opened, so the data file stays
        // pinned even when no schema file exists.
        ds->pinned = std::make_shared<PinnedFile>(fd);
        const std::string schema = schema_path_for(ds->path);
        int schema_fd = ::open(schema.c_str(), O_RDONLY | O_CLOEXEC);
        if (schema_fd >= 0)
            pinned_schema = std::make_unique<PinnedFile>(schema_fd);
    }
    // Opening the pinned file again by its `path()` tests whether that path can be read at all;
    // when it cannot, both pins are dropped and `request` keeps no source, so the loader falls
    // back to the file names.
    if (!std::ifstream(ds->pinned->path(), std::ios::binary)) {
        // no /proc to reopen the pinned files through: read them by name
        ds->pinned.reset();
        pinned_schema.reset();
    }
    if (ds->pinned)
        request.data_source = ds->pinned->path();
    if (pinned_schema)
        request.schema_source = pinned_schema->path();
    std::vector<std::string> notes;
    Progress &progress = session().progress();
    progress.begin_scan(ds->name);
    // The callback reports record counts to the progress display while the file is scanned, and
    // `end_scan` runs on failure too, before the early return.
    bool ok = load_csv_file(ds, request, &notes, [&progress](long records) { progress.observations(records); }, error);
    progress.end_scan();
    if (!ok)
        return false;
    for (const std::string &note : notes)
        session().log().note(note);
    return true;
}

}  // namespace

bool is_sqlite_path(const std::string &path)
{
    // The suffix is enough by itself, even when the file does not exist yet, as for a new database
    // named as a library.
    if (ends_with(path, ".sqlite") || ends_with(path, ".db") || ends_with(path, ".sqlite3"))
        return true;
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    // The 16 bytes compared include the terminating null of the literal; a file shorter than 16
    // bytes fails the read and is not SQLite.
    return in.read(head, sizeof head) && std::memcmp(head, "SQLite format 3", 16) == 0;
}

bool is_postgres_url(const std::string &path)
{
    std::string low = lower(path.substr(0, 13));
    return low.rfind("postgresql://", 0) == 0 || low.rfind("postgres://", 0) == 0;
}

const Variable *DataSet::find(const std::string &name) const
{
    // Names are compared in upper case; the first pass lets a name match win over a header match,
    // so if one variable's header is `AGE` and a later variable is named `age`, `find("Age")`
    // returns the later one.
    std::string key = upper(name);
    for (const Variable &v : vars) {
        if (upper(v.name) == key)
            return &v;
    }
    for (const Variable &v : vars) {
        if (!v.header.empty() && upper(v.header) == key)
            return &v;
    }
    return nullptr;
}

DataLibraries::DataLibraries(std::string work_dir, std::map<std::string, std::string> libraries)
    : work_dir_(std::move(work_dir))
{
    for (auto &lib : libraries)
        libraries_[upper(lib.first)] = lib.second;
}

std::string DataLibraries::resolve(const std::string &name, bool quoted, std::string *error) const
{
    std::string table;
    return resolve(name, quoted, false, &table, error);
}

std::string DataLibraries::resolve(const std::string &name, bool quoted, bool input, std::string *table,
                                   std::string *error) const
{
    table->clear();
    if (quoted) {
        if (name.empty()) {
            *error = "an empty quoted data set name";
            return std::string();
        }
        // A quoted name is taken as a path unchanged, with `*table` left empty, so it always reads
        // as a CSV file.
        return name;
    }
    std::string lib = "WORK", member = name;
    // Only the first dot splits: `a.b.c` gives library `A` and member `b.c`, which fails
    // `valid_member` for a directory library.
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        lib = upper(name.substr(0, dot));
        member = name.substr(dot + 1);
    }
    std::string dir;
    if (lib == "WORK") {
        dir = work_dir_;
    } else {
        auto it = libraries_.find(lib);
        // A file name written as a data set name reads as LIB.MEMBER.
        std::string extension = upper(member);
        // The file-name hints apply only when no library of that name is assigned, so `CSV.x` or a
        // library really called `TXT` still resolves normally.
        if (it == libraries_.end() && extension == "CSV") {
            std::string stem = name.substr(0, dot);
            *error = "data set name " + name + " names a file: a data set name omits the .csv extension (write " +
                     stem + " for " + stem + ".csv in the WORK library, or a quoted path such as '" + name + "')";
            return std::string();
        }
        if (it == libraries_.end() && (extension == "TXT" || extension == "TSV" || extension == "DAT")) {
            *error = "data set name " + name + " names a file: give its path in quotes, such as '" + name + "'";
            return std::string();
        }
        if (it == libraries_.end()) {
            *error = "library " + lib + " is not assigned (use --lib " + lib + "=PATH)";
            return std::string();
        }
        dir = it->second;
    }
    // The WORK library is always a directory; only assigned libraries can be a PostgreSQL URL or a
    // SQLite file, and the URL test comes first.
    if (lib != "WORK" && is_postgres_url(dir)) {
        // Input names are looked up when the dictionary is read; a new
        // table gets the lower-case name the server gives unquoted names.
        if (!check_postgres_url(lib, dir, error))
            return std::string();
        if (!input && !valid_member(member)) {
            *error = "data set name " + name + " is not a valid name";
            return std::string();
        }
        *table = input ? member : lower(member);
        return dir;
    }
    // A directory is never taken as SQLite, even if its name ends in `.db`.
    if (lib != "WORK" && !is_directory(dir) && is_sqlite_path(dir)) {
        if (!check_sqlite_library(lib, dir, error))
            return std::string();
        // A table of any name may be read; a new one must have a plain name.
        if (input) {
            if (!find_sqlite_table(dir, member, table, error))
                return std::string();
        } else if (!valid_member(member)) {
            *error = "data set name " + name + " is not a valid name";
            return std::string();
        } else {
            *table = member;
        }
        return dir;
    }
    // Members of directory libraries must be plain names whether read or written.
    if (!valid_member(member)) {
        *error = "data set name " + name + " is not a valid name";
        return std::string();
    }
    if (!is_directory(dir)) {
        *error = "library " + lib + " refers to " + dir + ", which is neither a directory nor a SQLite database";
        return std::string();
    }
    return member_file(dir, member);
}

DataSet *DataLibraries::open_input(const std::string &name, bool quoted, std::string *error)
{
    try {
        auto ds = std::make_unique<DataSet>();
        ds->name = name;
        ds->path = resolve(name, quoted, true, &ds->table, error);
        if (ds->path.empty())
            return nullptr;
        // The `--na` markers are copied before the dictionary is read, so the PostgreSQL and
        // SQLite readers see them as well.
        ds->csv.na = session().settings().na_markers;
        std::string why;
        // An empty table means `resolve` chose a CSV file; otherwise the path tells a PostgreSQL
        // URL from a SQLite file.
        bool ok = ds->table.empty()           ? load_csv_dictionary(ds.get(), &why)
                  : is_postgres_url(ds->path) ? read_postgres_dictionary(ds.get(), &why)
                                              : read_sqlite_dictionary(ds.get(), &why);
        if (!ok) {
            *error = "data set " + name + " cannot be read: " + why;
            return nullptr;
        }
        // The handle is owned by `open_` and the returned pointer stays valid only until
        // `end_step` clears it.
        open_.push_back(std::move(ds));
        return open_.back().get();
    } catch (const std::exception &e) {
        *error = "data set " + name + " cannot be read: " + e.what();
        return nullptr;
    }
}

DataSet *DataLibraries::open_output(const std::string &name, bool quoted, std::string *error)
{
    try {
        auto ds = std::make_unique<DataSet>();
        ds->name = name;
        ds->path = resolve(name, quoted, false, &ds->table, error);
        if (ds->path.empty())
            return nullptr;
        // Nothing checks collisions here; `collision` is asked separately once the handle exists.
        ds->output = true;
        open_.push_back(std::move(ds));
        return open_.back().get();
    } catch (const std::exception &e) {
        *error = "data set " + name + " cannot be made: " + e.what();
        return nullptr;
    }
}

std::string DataLibraries::collision(const DataSet &ds) const
{
    // A data set with no `option` is shown as `DATA=` in messages.
    auto option = [](const DataSet &d) { return (d.option.empty() ? std::string("DATA") : d.option) + "="; };
    const bool remote = is_postgres_url(ds.path);
    for (const auto &other : open_) {
        // Two inputs may share a file; a pair counts only when at least one of them writes.
        if (other.get() == &ds || (!ds.output && !other->output))
            continue;
        // URLs are compared as strings; a local path never matches a URL, and `same_file` decides
        // whether two paths are one file.
        const bool same_place = remote ? ds.path == other->path
                                       : !is_postgres_url(other->path) && same_file(ds.path, other->path);
        // Both tables are empty for CSV files, so two data sets on the same file always match.
        const bool same = same_place && upper(ds.table) == upper(other->table);
        if (!same)
            continue;
        // Roles come from the other handle: if it writes, it is the output; otherwise `ds` is.
        const DataSet &out = other->output ? *other : ds, &in = other->output ? ds : *other;
        if (ds.output && other->output)
            return option(*other) + " and " + option(ds) + " name the same data set " + ds.name + " (" + ds.path +
                   (ds.table.empty() ? "" : ", table " + ds.table) + "); give each its own data set";
        return option(out) + " names the input data set " + in.name + " (" + in.path +
               (in.table.empty() ? "" : ", table " + in.table) +
               "): the step would replace the data it reads; write to another data set";
    }
    // Report files are local, so a remote table cannot collide with them.
    if (remote)
        return "";
    const Settings &st = session().settings();
    const std::pair<const char *, const std::string *> files[] = {
        {"--log", &st.log_file}, {"--listing", &st.listing_file}, {"--html", &st.html_file}, {"--json", &st.json_file}};
    for (const auto &f : files) {
        // A report option left unset is skipped, so an empty setting never matches.
        if (f.second->empty() || !same_file(ds.path, *f.second))
            continue;
        // The flag is raised before returning, so the caller can tell that the listing file is the
        // one that collided.
        if (f.second == &st.listing_file)
            session().listing_names_data = true;
        // `f.first + 2` skips the leading dashes: `--html` is named as the `html` file.
        return option(ds) + " names " + ds.path + ", which is the file of " + f.first +
                   " as well; give the " + std::string(f.first + 2) + " file another name";
    }
    return "";
}

std::shared_ptr<SqliteBatch> DataLibraries::sqlite_batch(const std::string &path)
{
    // `operator[]` inserts an empty pointer on first use, so a path has one batch per step until
    // `end_step` clears the map.
    std::shared_ptr<SqliteBatch> &batch = batches_[path];
    if (!batch)
        batch = make_sqlite_batch(path);
    return batch;
}

std::shared_ptr<PgBatch> DataLibraries::postgres_batch(const std::string &url)
{
    std::shared_ptr<PgBatch> &batch = pg_batches_[url];
    if (!batch)
        batch = make_postgres_batch(url);
    return batch;
}

void DataLibraries::end_step(int code)
{
    // Only a step that ended well (warnings at most) writes its data sets:
    // one that failed may have stopped within a BY group, and its records
    // would pass for a complete result.
    bool success = code >= 0 && code <= 4;
    // Readers go first: a SQLite table being read would keep the database
    // locked against the commit of a table written into the same file.
    for (auto &ds : open_)
        ds->reader.reset();
    for (auto &ds : open_) {
        if (!ds->writer)
            continue;
        std::string error;
        // Readiness is taken before `finish`, which may change it, so the note below describes the
        // data as the step left it.
        bool written = success && ds->writer->is_ready();
        if (ds->writer->finish(success, &error)) {
            if (written) {
                // `last_written_` moves only when a committed writer held data; a failed `finish`
                // logs its error instead.
                last_written_ = ds->name;
                session().log().note("The data set " + ds->name + " has " +
                                     std::to_string(ds->writer->observations()) + " observations and " +
                                     std::to_string(ds->writer->variables()) + " variables.");
            }
        } else {
            session().log().error(error);
        }
        // The note appears only for a writer that had data ready, not for one that never began.
        if (!success && ds->writer->is_ready())
            session().log().note("The data set " + ds->name + " was not written, since the step ended with return "
                                 "code " + std::to_string(code) + "; a data set of that name stays as it was.");
        ds->writer.reset();
    }
    // Batches are dropped only after every writer has finished, and then every handle goes, so
    // pointers given out by `open_input` and `open_output` must not be used after this.
    batches_.clear();
    pg_batches_.clear();
    open_.clear();
    by_line_.clear();
    by_values_.clear();
}

}  // namespace host
