// The statistics of a map's points, read from the point tables of the
// same step and BY group.
#include "host/output/point_statistics.h"

#include <cmath>
#include <map>
#include <string>

#include "host/text.h"

namespace host::output {

namespace {

// The prefix of the point tables of a plot point's class ("Row", "Col",
// "SupRow", "SupCol"); a multiple analysis's categories are columns.
std::string table_prefix(const std::string &group)
{
    // The trimmed group picks the class: "Sup" alone counts as a supplementary column, and any
    // other group, an empty one included, falls back to "Col".
    const std::string g = trim(group);
    if (g == "Row")
        return "Row";
    if (g == "Sup Row")
        return "SupRow";
    if (g == "Sup Col" || g == "Sup")
        return "SupCol";
    return "Col";
}

// The values of the numeric columns named names (in that order) for each
// label of table t.
std::map<std::string, std::vector<double>> by_label(const Table &t, const std::vector<std::string> &names)
{
    std::map<std::string, std::vector<double>> out;
    int label = -1;
    std::vector<int> cols;
    // Each requested name gets one column index, -1 when the table has no numeric column of that
    // name, so the values keep the order of names. When several columns share a name, the last one
    // wins. The "Label" column is found during the same scan, so the scan only runs when names has
    // at least one entry.
    for (const std::string &n : names) {
        int found = -1;
        for (size_t c = 0; c < t.columns.size(); ++c) {
            if (t.columns[c].is_label && t.columns[c].name == "Label")
                label = static_cast<int>(c);
            else if (t.columns[c].name == n && !t.columns[c].is_label)
                found = static_cast<int>(c);
        }
        cols.push_back(found);
    }
    // Without a "Label" column no row can be matched to a point, so no label gets values.
    if (label < 0)
        return out;
    for (const auto &row : t.rows) {
        std::vector<double> values;
        for (int c : cols) {
            const bool ok = c >= 0 && static_cast<size_t>(c) < row.size() && !row[static_cast<size_t>(c)].is_text &&
                            !row[static_cast<size_t>(c)].missing;
            // A missing, text or absent cell becomes NaN, so every vector has exactly one entry
            // per requested name.
            values.push_back(ok ? row[static_cast<size_t>(c)].number : std::nan(""));
        }
        // Labels are trimmed so they compare equal to the trimmed point labels; a label repeated
        // in the table keeps the values of its last row.
        out[trim(row.at(static_cast<size_t>(label)).text)] = std::move(values);
    }
    return out;
}

}  // namespace

void add_point_statistics(Graph &g, const std::vector<Table> &tables, size_t plot)
{
    const size_t dims = g.axis_titles.size();
    std::vector<std::string> dim_names;
    for (size_t d = 1; d <= dims; ++d)
        dim_names.push_back("Dim" + std::to_string(d));
    auto latest = [&](const std::string &name) -> const Table * {
        // Counts down from plot-1 to 0, so the nearest earlier table of the same BY line wins;
        // tables[plot] itself and later tables are never used.
        for (size_t k = plot; k-- > 0;) {
            if (tables[k].name == name && tables[k].complete && tables[k].by == tables[plot].by)
                return &tables[k];
        }
        return nullptr;
    };
    // Keyed by table name, so each table is searched and split by label once per call. A table
    // that was not found is cached as an empty map.
    std::map<std::string, std::map<std::string, std::vector<double>>> cache;
    auto lookup = [&](const std::string &table, const std::vector<std::string> &names,
                      const std::string &label) -> const std::vector<double> * {
        auto it = cache.find(table);
        if (it == cache.end()) {
            const Table *t = latest(table);
            it = cache.emplace(table, t ? by_label(*t, names) : std::map<std::string, std::vector<double>>{}).first;
        }
        auto row = it->second.find(label);
        return row == it->second.end() ? nullptr : &row->second;
    };
    for (PlotPoint &p : g.points) {
        const std::string prefix = table_prefix(p.group), label = trim(p.label);
        if (const auto *v = lookup(prefix + "Contr", dim_names, label))
            p.contributions = *v;
        if (const auto *v = lookup(prefix + "SqCos", dim_names, label))
            p.squared_cosines = *v;
        // A prefix starting with "Sup" reads "<prefix>Quality", the others "<prefix>QualMassIn";
        // for example SupRow gives SupRowQuality and Row gives RowQualMassIn.
        const std::string quality_table = prefix.rfind("Sup", 0) == 0 ? prefix + "Quality" : prefix + "QualMassIn";
        if (const auto *v = lookup(quality_table, {"Quality"}, label))
            p.quality = v->at(0);
    }
}


}  // namespace host::output
