// Output data sets: CSV files with their schema, SQLite or PostgreSQL tables.
#include "host/data/writer.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "host/data/csv.h"
#include "host/data/postgres.h"
#include "host/data/reader.h"
#include "host/data/schema.h"
#include "host/data/sqlite.h"
#include "host/data/values.h"
#include "host/files.h"
#include "host/log.h"
#include "host/runtime.h"
#include "host/parser/by_list.h"
#include "host/text.h"

namespace host {

namespace {

// Quotes a cell only when it holds a comma, quote or line break, doubling each quote inside, so
// a"b becomes "a""b". Other cells, empty ones included, are written as they are.
std::string csv_cell(const std::string &text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// A missing number is an empty cell, a special one keeps its code.
std::string number_cell(double value)
{
    // An ordinary missing value becomes an empty cell, which parse_number reads back as missing.
    // Special missing values and numbers take their canonical text, e.g. ".A" or "0.1".
    char kind = missing_kind(value);
    if (kind == '.')
        return std::string();
    return shortest_number(value);
}

}  // namespace

DataWriter::DataWriter(DataSet &ds, int capacity, std::shared_ptr<SqliteBatch> batch)
    : ds_(ds), batch_(std::move(batch))
{
    // Room is reserved only for a plausible count. A zero, negative or very large capacity leaves
    // the vector to grow as variables arrive.
    if (capacity > 0 && capacity < 100000)
        columns_.reserve(static_cast<size_t>(capacity));
}

DataWriter::~DataWriter()
{
    discard();
}

bool DataWriter::add_by(DataSet &input, const parser::ByList *by, std::string *error)
{
    if (!by)
        return true;
    for (const parser::ByVariable &b : by->vars) {
        // BY numbers are 1-based positions in input's variables. One outside 1..size is reported
        // as an error instead of being used as an index.
        if (b.number < 1 || static_cast<size_t>(b.number) > input.vars.size()) {
            *error = "BY variable number " + std::to_string(b.number) + " is not in data set " + input.name;
            return false;
        }
        const Variable &v = input.vars[static_cast<size_t>(b.number - 1)];
        host_vardesc d{};
        d.type = v.numeric ? HOST_VAR_NUMERIC : HOST_VAR_CHARACTER;
        d.length = v.length;
        d.name = v.name.c_str();
        d.label = v.label.c_str();
        // A positive number marks the column as named after an input variable, so a clash with one
        // of the procedure's own names renames this column, not the other.
        d.number = b.number;
        if (!add(d, nullptr, error))
            return false;
        // add appends on success, so the back column is the one just added. Setting input makes
        // put read its value from the group row instead of a value place.
        columns_.back().input = &input;
        columns_.back().input_var = static_cast<size_t>(b.number - 1);
    }
    return true;
}

bool DataWriter::add(const host_vardesc &desc, const void *value, std::string *error)
{
    // Columns are fixed once ready has sized the value vectors and written the header or created
    // the table.
    if (ready_) {
        *error = "data set " + ds_.name + ": a variable was added after its variables were complete";
        return false;
    }
    Column c;
    // A positive length takes that many bytes, else the text runs to its terminating zero.
    // Trailing blanks are dropped either way.
    if (desc.name)
        c.name = trim_right(desc.name_length > 0 ? std::string(desc.name, static_cast<size_t>(desc.name_length))
                                                 : std::string(desc.name));
    if (desc.label)
        c.label = trim_right(desc.label_length > 0 ? std::string(desc.label, static_cast<size_t>(desc.label_length))
                                                   : std::string(desc.label));
    c.numeric = desc.type != HOST_VAR_CHARACTER;
    // A number is always 8 bytes, whatever desc.length says. Only character columns keep the
    // declared length, which the check below limits to 1..32767.
    c.length = c.numeric ? 8 : desc.length;
    c.value = value;
    c.incoming = desc.number > 0;
    if (c.name.empty() || (!c.numeric && (c.length < 1 || c.length > 32767))) {
        *error = "data set " + ds_.name + ": variable '" + c.name + "' has no name or a bad length";
        return false;
    }
    // An input variable's name gives way to a name of the procedure's own,
    // so each variable keeps its values under one name.
    for (Column &other : columns_) {
        // Names compare without regard to case. At most one earlier column can match, since the
        // names kept so far are distinct in this sense, so the loop stops after it. When both
        // columns are incoming, the new one is renamed.
        if (upper(other.name) != upper(c.name))
            continue;
        if (c.incoming)
            rename_incoming(c);
        else if (other.incoming)
            rename_incoming(other);
        else {
            *error = "data set " + ds_.name + ": variable " + written_name(c.name) + " is defined twice";
            return false;
        }
        break;
    }
    columns_.push_back(c);
    return true;
}

void DataWriter::rename_incoming(Column &c)
{
    const std::string old = c.name;
    // Suffixes are tried from 1 upward against every column, without regard to case: with X and
    // X_1 taken, X becomes X_2. A suffixed name never equals the clashing unsuffixed name.
    for (int k = 1;; ++k) {
        std::string name = old + "_" + std::to_string(k);
        bool taken = false;
        for (const Column &other : columns_)
            taken = taken || upper(other.name) == upper(name);
        if (!taken) {
            c.name = name;
            break;
        }
    }
    session().log().note("The input variable " + written_name(old) + " is written to data set " + ds_.name +
                         " as " + written_name(c.name) + ", since the data set has a variable " +
                         written_name(old) + " of its own.");
}

bool DataWriter::ready(std::string *error)
{
    if (ready_)
        return true;
    // Every value starts missing or empty, so a write before any put gives an observation of
    // missing values.
    nums_.assign(columns_.size(), missing_value());
    texts_.assign(columns_.size(), std::string());
    // A table name selects a database target. A PostgreSQL URL gets the session's batch for that
    // URL; any other path uses the SQLite batch given at construction. On failure ready_ stays
    // false.
    if (!ds_.table.empty()) {
        std::vector<TableColumn> cols;
        for (const Column &c : columns_)
            cols.push_back({c.name, c.numeric, c.length});
        table_ = is_postgres_url(ds_.path)
                     ? start_postgres_table(session().data().postgres_batch(ds_.path), ds_, cols, error)
                     : start_sqlite_table(batch_, ds_, cols, error);
        if (!table_)
            return false;
        ready_ = true;
        return true;
    }
    // A CSV data set writes both files beside their targets, so neither target changes before
    // finish commits them.
    csv_ = std::make_unique<ReplacementFile>();
    schema_ = std::make_unique<ReplacementFile>();
    std::string why;
    if (!csv_->open(ds_.path, &why)) {
        *error = "data set " + ds_.name + ": cannot create " + ds_.path + ": " + why;
        return false;
    }
    if (!schema_->open(schema_path_for(ds_.path), &why)) {
        *error = "data set " + ds_.name + ": cannot create " + schema_path_for(ds_.path) + ": " + why;
        return false;
    }
    std::string header;
    for (const Column &c : columns_)
        header += (header.empty() ? "" : ",") + csv_cell(c.name);
    header += "\n";
    if (std::fwrite(header.data(), 1, header.size(), csv_->stream()) != header.size()) {
        *error = "data set " + ds_.name + ": cannot write " + ds_.path + ": " + std::strerror(errno);
        return false;
    }
    ready_ = true;
    return true;
}

bool DataWriter::put(std::string *error)
{
    if (!ready_) {
        *error = "data set " + ds_.name + " is not ready for observations";
        return false;
    }
    for (size_t k = 0; k < columns_.size(); ++k) {
        const Column &c = columns_[k];
        if (c.input) {
            // BY columns take the input's current group row. With no reader or no group, the value
            // is missing.
            const Row *row = c.input->reader ? c.input->reader->group_row() : nullptr;
            if (!row) {
                nums_[k] = missing_value();
                texts_[k].clear();
            } else if (c.numeric) {
                nums_[k] = row->num[c.input_var];
            } else {
                // Character values lose their trailing blanks, whether they come from a group row
                // or from a value place.
                texts_[k] = trim_right(row->text[c.input_var]);
            }
        } else if (!c.value) {
            nums_[k] = missing_value();
            texts_[k].clear();
        } else if (c.numeric) {
            // The number is copied byte by byte, so the value place need not be aligned. A
            // character place is read for exactly length bytes and need not end in a zero.
            std::memcpy(&nums_[k], c.value, sizeof(double));
        } else {
            texts_[k] = trim_right(std::string(static_cast<const char *>(c.value), static_cast<size_t>(c.length)));
        }
    }
    return true;
}

bool DataWriter::write(std::string *error)
{
    // Writing is refused before ready, and after finish or discard, since both set finished_.
    if (!ready_ || finished_) {
        *error = "data set " + ds_.name + " is not open for writing";
        return false;
    }
    if (table_) {
        if (!table_->row(nums_, texts_, error))
            return false;
    } else {
        std::string line;
        for (size_t k = 0; k < columns_.size(); ++k) {
            if (k)
                line += ',';
            // Numeric cells are never quoted, since their text holds no comma or quote.
            line += columns_[k].numeric ? number_cell(nums_[k]) : csv_cell(texts_[k]);
        }
        line += '\n';
        if (std::fwrite(line.data(), 1, line.size(), csv_->stream()) != line.size()) {
            *error = "data set " + ds_.name + ": cannot write " + ds_.path + ": " + std::strerror(errno);
            return false;
        }
    }
    // Only rows that were actually written are counted.
    ++count_;
    return true;
}

bool DataWriter::write_schema(std::string *error)
{
    nlohmann::json vars = nlohmann::json::array();
    for (const Column &c : columns_) {
        nlohmann::json v = {{"name", c.name}, {"type", c.numeric ? "numeric" : "character"}};
        // The length goes only on character variables, since numbers are always 8 bytes.
        if (!c.numeric)
            v["length"] = c.length;
        if (!c.label.empty())
            v["label"] = c.label;
        vars.push_back(v);
    }
    nlohmann::json doc = {{"variables", vars}};
    if (!ds_.label.empty())
        doc["label"] = ds_.label;
    // Indented by two spaces and ended with a newline.
    const std::string text = doc.dump(2) + "\n";
    if (std::fwrite(text.data(), 1, text.size(), schema_->stream()) != text.size()) {
        *error = "data set " + ds_.name + ": cannot write " + schema_path_for(ds_.path) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool DataWriter::finish(bool success, std::string *error)
{
    // A writer never made ready, or one already ended, has only its leftovers dropped, and that is
    // not an error.
    if (finished_ || !ready_) {
        discard();
        return true;
    }
    // A failed step drops everything and still returns true, since no target had to be replaced.
    if (!success) {
        discard();
        return true;
    }
    // Set before committing, so later writes are refused and a second finish only discards.
    finished_ = true;
    if (table_) {
        bool ok = table_->finish(true, error);
        // Released so that the destructor's discard does not finish the table a second time, with
        // failure.
        table_.reset();
        return ok;
    }
    // The schema is written before the lock is taken, so the lock is held only for the two
    // renames.
    if (!write_schema(error)) {
        discard();
        return false;
    }
    // Readers take the same lock while they read the schema and open the
    // data, so they see both files of one run.
    DirectoryLock lock(ds_.path, true);
    std::string why;
    // The data file is renamed first, then its schema, and a failure discards whatever temporaries
    // remain. After a successful commit a ReplacementFile holds no stream and no name, so later
    // discards leave the committed files alone.
    if (!csv_->commit(&why)) {
        *error = "data set " + ds_.name + " could not replace " + ds_.path + ": " + why;
        discard();
        return false;
    }
    if (!schema_->commit(&why)) {
        *error = "data set " + ds_.name + " could not replace " + schema_path_for(ds_.path) + ": " + why;
        discard();
        return false;
    }
    return true;
}

void DataWriter::discard()
{
    // Marks the writer ended, so write refuses further rows. The table is finished with failure,
    // which drops it, and each temporary file is removed.
    finished_ = true;
    if (table_) {
        std::string ignored;
        table_->finish(false, &ignored);
        table_.reset();
    }
    if (csv_)
        csv_->discard();
    if (schema_)
        schema_->discard();
}

}  // namespace host
