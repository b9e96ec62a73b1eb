// Schemas beside CSV files, read with nlohmann-json.
//
// Unknown keys are errors rather than ignored, so that a misspelt "lable"
// does not silently leave a table without its labels.
#include "host/data/schema.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include <nlohmann/json.hpp>

#include "host/data/csv.h"
#include "host/data/values.h"
#include "host/text.h"

namespace host {

namespace {

using nlohmann::json;

// Spellings are matched case-insensitively through upper(). *numeric is left unchanged when the
// type is not recognised.
bool parse_type(const json &value, bool *numeric)
{
    if (!value.is_string())
        return false;
    std::string t = upper(value.get<std::string>());
    if (t == "NUMERIC" || t == "NUMBER" || t == "NUM") {
        *numeric = true;
        return true;
    }
    if (t == "CHARACTER" || t == "CHAR" || t == "TEXT" || t == "STRING") {
        *numeric = false;
        return true;
    }
    return false;
}

// Reads the format of v from value, or says why it cannot.
bool parse_schema_format(const json &value, Variable *v, std::string *why)
{
    // A whole number is turned into its text and parsed the same way as a string such as "12".
    if (value.is_number_integer()) {
        std::string text = std::to_string(value.get<long long>());
        if (!parse_format(text, v->numeric, &v->format)) {
            *why = "format " + text + " is not a width between 1 and 32767";
            return false;
        }
        return true;
    }
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        if (!parse_format(text, v->numeric, &v->format)) {
            *why = "format '" + text + "' is not " +
                   (v->numeric ? "a width and decimals such as \"8.2\"" : "a width such as \"12\"");
            return false;
        }
        return true;
    }
    // This builds a complete label format and replaces v->format only once every entry is valid.
    // Numeric keys are normalised by shortest_number, so "1.0" and "1" become the same key, and
    // one label then replaces the other.
    if (value.is_object()) {
        Format f;
        f.kind = Format::Kind::Labels;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!it.value().is_string()) {
                *why = "the value label of '" + it.key() + "' is not a text";
                return false;
            }
            std::string key = it.key();
            if (v->numeric) {
                double number;
                if (!parse_number(key, &number)) {
                    *why = "value label key '" + key + "' is not a number, but the variable is numeric";
                    return false;
                }
                key = shortest_number(number);
            }
            f.labels[key] = it.value().get<std::string>();
        }
        v->format = f;
        return true;
    }
    *why = "a format must be \"w.d\", a width or an object of value labels";
    return false;
}

// The first pass rejects unknown keys and reads the type, so the length check below knows whether
// a type was declared. "name" and "description" are accepted but not used here. A length without a
// type makes the variable character. For example, {"length": 10} gives a character variable of
// length 10 that is not fixed, while {"type":"char","length":5} is fixed.
bool apply_variable(const json &entry, Variable *v, bool *fixed, std::string *why)
{
    if (!entry.is_object()) {
        *why = "its description is not an object";
        return false;
    }
    bool has_type = false, has_length = false;
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        const std::string &key = it.key();
        if (key == "type") {
            if (!parse_type(it.value(), &v->numeric)) {
                *why = "type must be \"numeric\" or \"character\"";
                return false;
            }
            has_type = true;
        } else if (key != "name" && key != "label" && key != "format" && key != "length" &&
                   key != "description") {
            *why = "'" + key + "' is not a key of a variable (type, length, label, format)";
            return false;
        }
    }
    if (entry.contains("label")) {
        if (!entry["label"].is_string()) {
            *why = "label is not a text";
            return false;
        }
        v->label = entry["label"].get<std::string>();
    }
    if (entry.contains("length")) {
        const json &len = entry["length"];
        if (!len.is_number_integer() || len.get<long long>() < 1 || len.get<long long>() > 32767) {
            *why = "length must be a whole number from 1 to 32767";
            return false;
        }
        if (v->numeric && has_type) {
            *why = "a numeric variable has no length to declare";
            return false;
        }
        if (!has_type)
            v->numeric = false;
        v->length = static_cast<int>(len.get<long long>());
        has_length = true;
    }
    // The format is parsed after the type and length, so it is checked against the variable's
    // final type.
    if (entry.contains("format") && !parse_schema_format(entry["format"], v, why))
        return false;
    *fixed = has_type && (v->numeric || has_length);
    // A declared numeric variable always takes length 8.
    if (v->numeric && has_type)
        v->length = 8;
    return true;
}

// The variable a schema entry describes, by its name or its header text.
Variable *find_var(DataSet *ds, const std::string &name)
{
    // find returns a const variable, so its 1-based number is used to reach the same element for
    // changing.
    const Variable *v = ds->find(name);
    return v ? &ds->vars[static_cast<size_t>(v->number - 1)] : nullptr;
}

}  // namespace

// The extension is removed only when its dot comes after the last slash. "data/class.csv" gives
// "data/class.schema.json", but "dir.v2/file" gives "dir.v2/file.schema.json".
std::string schema_path_for(const std::string &csv_path)
{
    std::string base = csv_path;
    size_t slash = base.find_last_of('/');
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        base.erase(dot);
    return base + ".schema.json";
}

bool apply_schema(const std::string &path, DataSet *ds, std::vector<bool> *fixed, std::string *error,
                  const std::string &source)
{
    // Every flag starts false, so variables the schema does not describe are not fixed.
    fixed->assign(ds->vars.size(), false);
    // source, when given, is the file actually read, but messages still name path.
    std::ifstream in(source.empty() ? path : source, std::ios::binary);
    if (!in) {
        *error = "cannot open schema " + path;
        return false;
    }
    // Parsing with exceptions off returns a discarded value for malformed JSON instead of
    // throwing.
    json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        *error = "schema " + path + " is not a JSON object";
        return false;
    }
    // Top-level keys are all checked before anything in ds is changed.
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string &key = it.key();
        if (key != "label" && key != "type" && key != "variables" && key != "description") {
            *error = "schema " + path + ": '" + key + "' is not a key of a schema (label, type, variables)";
            return false;
        }
    }
    if (doc.contains("label")) {
        if (!doc["label"].is_string()) {
            *error = "schema " + path + ": label is not a text";
            return false;
        }
        ds->label = doc["label"].get<std::string>();
    }
    if (doc.contains("type")) {
        if (!doc["type"].is_string() || doc["type"].get<std::string>().size() > 8) {
            *error = "schema " + path + ": type must be a text of at most 8 characters";
            return false;
        }
        ds->type = upper(doc["type"].get<std::string>());
    }
    // Without "variables", only the data set's label and type are applied.
    if (!doc.contains("variables"))
        return true;
    const json &vars = doc["variables"];
    std::vector<std::pair<std::string, const json *>> entries;
    // In object form the key names the variable; in array form each element must name itself.
    if (vars.is_object()) {
        for (auto it = vars.begin(); it != vars.end(); ++it)
            entries.emplace_back(it.key(), &it.value());
    } else if (vars.is_array()) {
        for (const json &entry : vars) {
            if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
                *error = "schema " + path + ": every element of variables needs a \"name\"";
                return false;
            }
            entries.emplace_back(entry["name"].get<std::string>(), &entry);
        }
    } else {
        *error = "schema " + path + ": variables must be an object or an array";
        return false;
    }
    // Variables described before a failing entry keep the changes already applied to them.
    for (auto &entry : entries) {
        Variable *v = find_var(ds, entry.first);
        if (!v) {
            *error = "schema " + path + " describes variable " + written_name(entry.first) +
                     ", which the data set does not have";
            return false;
        }
        bool is_fixed = false;
        std::string why;
        if (!apply_variable(*entry.second, v, &is_fixed, &why)) {
            *error = "schema " + path + ", variable " + written_name(v->name) + ": " + why;
            return false;
        }
        (*fixed)[static_cast<size_t>(v->number - 1)] = is_fixed;
    }
    return true;
}

// A text variable given a number format gets a text format instead, and its decimals are dropped.
// A label format is as wide as its widest label, but at least 12 for a number or the variable's
// length for a text, and at most 32767. For example, "Male" and "Female" on a character variable
// of length 1 give width 6.
void settle_formats(DataSet *ds)
{
    for (Variable &v : ds->vars) {
        if (!v.numeric && v.format.kind == Format::Kind::Number) {
            v.format.kind = Format::Kind::Text;
            v.format.decimals = 0;
        }
        if (v.format.kind != Format::Kind::Labels)
            continue;
        size_t widest = 1;
        for (auto &label : v.format.labels)
            widest = std::max(widest, label.second.size());
        size_t floor = v.numeric ? 12u : static_cast<size_t>(v.length);
        v.format.width = static_cast<int>(std::min<size_t>(std::max(widest, floor), 32767));
    }
}

}  // namespace host
