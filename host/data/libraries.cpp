// Data libraries: name resolution, dictionaries and the data set handles
// of a step, and committing the output data sets when the step ends.
#include "host/data/libraries.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "host/data/csv.h"
#include "host/data/postgres.h"
#include "host/data/reader.h"
#include "host/data/schema.h"
#include "host/data/sqlite.h"
#include "host/data/writer.h"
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

bool is_file(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ends_with(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && lower(s.substr(s.size() - tail.size())) == tail;
}

// The dictionary of a CSV file: the header's names, the schema beside the
// file when there is one, and a scan of the records for whatever the
// schema leaves open.
bool load_csv_dictionary(DataSet *ds, std::string *error)
{
    struct stat st {};
    if (stat(ds->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = ds->path + " is a folder, not a CSV file";
        return false;
    }
    std::ifstream in(ds->path, std::ios::binary);
    if (!in) {
        *error = "cannot open file " + ds->path + ": " + std::strerror(errno);
        return false;
    }
    CsvReader reader(in);
    std::string why;
    if (!read_csv_header(reader, &ds->vars, &why)) {
        *error = "file " + ds->path + ": " + why;
        return false;
    }
    std::vector<bool> fixed(ds->vars.size(), false);
    std::string schema = schema_path_for(ds->path);
    if (is_file(schema) && !apply_schema(schema, ds, &fixed, error))
        return false;
    if (std::find(fixed.begin(), fixed.end(), false) != fixed.end()) {
        Progress &progress = session().progress();
        progress.begin_scan(ds->name);
        bool scanned = scan_csv_records(reader, &ds->vars, fixed, &why, [&progress] { progress.observation(); });
        progress.end_scan();
        if (!scanned) {
            *error = "file " + ds->path + ": " + why;
            return false;
        }
    }
    if (in.bad()) {
        *error = "error reading file " + ds->path;
        return false;
    }
    settle_formats(ds);
    return true;
}

}  // namespace

bool is_sqlite_path(const std::string &path)
{
    if (ends_with(path, ".sqlite") || ends_with(path, ".db") || ends_with(path, ".sqlite3"))
        return true;
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    return in.read(head, sizeof head) && std::memcmp(head, "SQLite format 3", 16) == 0;
}

const Variable *DataSet::find(const std::string &name) const
{
    std::string key = upper(name);
    for (const Variable &v : vars) {
        if (upper(v.name) == key)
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
        return name;
    }
    std::string lib = "WORK", member = name;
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
        if (it == libraries_.end()) {
            *error = "library " + lib + " is not assigned (use --lib " + lib + "=PATH)";
            return std::string();
        }
        dir = it->second;
    }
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
    if (lib != "WORK" && !is_directory(dir) && is_sqlite_path(dir)) {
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
        std::string why;
        bool ok = ds->table.empty()           ? load_csv_dictionary(ds.get(), &why)
                  : is_postgres_url(ds->path) ? read_postgres_dictionary(ds.get(), &why)
                                              : read_sqlite_dictionary(ds.get(), &why);
        if (!ok) {
            *error = "data set " + name + " cannot be read: " + why;
            return nullptr;
        }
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
        ds->output = true;
        open_.push_back(std::move(ds));
        return open_.back().get();
    } catch (const std::exception &e) {
        *error = "data set " + name + " cannot be made: " + e.what();
        return nullptr;
    }
}

std::shared_ptr<SqliteBatch> DataLibraries::sqlite_batch(const std::string &path)
{
    std::shared_ptr<SqliteBatch> &batch = batches_[path];
    if (!batch)
        batch = std::make_shared<SqliteBatch>(path);
    return batch;
}

std::shared_ptr<PgBatch> DataLibraries::postgres_batch(const std::string &url)
{
    std::shared_ptr<PgBatch> &batch = pg_batches_[url];
    if (!batch)
        batch = std::make_shared<PgBatch>(url);
    return batch;
}

void DataLibraries::end_step(int code)
{
    bool success = code >= 0 && code <= 1007;
    // Readers go first: a SQLite table being read would keep the database
    // locked against the commit of a table written into the same file.
    for (auto &ds : open_)
        ds->reader.reset();
    for (auto &ds : open_) {
        if (!ds->writer)
            continue;
        std::string error;
        bool written = success && ds->writer->is_ready();
        if (ds->writer->finish(success, &error)) {
            if (written) {
                last_written_ = ds->name;
                session().log().note("The data set " + ds->name + " has " +
                                     std::to_string(ds->writer->observations()) + " observations and " +
                                     std::to_string(ds->writer->variables()) + " variables.");
            }
        } else {
            session().log().error(error);
        }
        ds->writer.reset();
    }
    batches_.clear();
    pg_batches_.clear();
    open_.clear();
    by_line_.clear();
    by_values_.clear();
}

}  // namespace host
