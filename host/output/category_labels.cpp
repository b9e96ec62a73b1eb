// Category labels named by their variable (see category_labels.h).
#include "host/output/category_labels.h"

#include <algorithm>
#include <cstddef>

#include "host/text.h"
#include "module/host_abi.h"

namespace host::output {

std::string variable_label(std::string_view variable, std::string level)
{
    const std::string name = trim(variable, kLabelPad);
    return name.empty() ? level : name + ":" + level;
}

std::string LabelBlock::label(int k, bool trim_both) const
{
    const std::string_view raw(text + static_cast<size_t>(k) * bytes, static_cast<size_t>(bytes));
    std::string level = trim_both ? trim(raw, kLabelPad) : trim_right(raw, kLabelPad);
    if (!variables || variable_bytes <= 0 || k >= variable_count)
        return level;
    return variable_label(
        std::string_view(variables + static_cast<size_t>(k) * variable_bytes, static_cast<size_t>(variable_bytes)),
        std::move(level));
}

// The reader of a stacked or multiple table needs to tell apart levels of
// the same text, so the variable goes into the label rather than a column
// of its own.
void fold_label_variables(Table &t)
{
    auto is_label = [](const Column &c) { return c.is_label && c.name == "Label"; };
    auto is_variable = [](const Column &c) { return c.is_label && c.name == HOST_LABEL_VARIABLE_COLUMN; };
    const auto label = std::find_if(t.columns.begin(), t.columns.end(), is_label);
    const auto variable = std::find_if(t.columns.begin(), t.columns.end(), is_variable);
    if (label == t.columns.end() || variable == t.columns.end())
        return;
    const size_t l = static_cast<size_t>(label - t.columns.begin());
    const size_t v = static_cast<size_t>(variable - t.columns.begin());
    size_t widest = 0;
    for (auto &row : t.rows) {
        if (v >= row.size() || l >= row.size())
            continue;
        row[l].text = variable_label(row[v].text, std::move(row[l].text));
        widest = std::max(widest, row[l].text.size());
        row.erase(row.begin() + static_cast<std::ptrdiff_t>(v));
    }
    t.columns[l].text_width = std::max(t.columns[l].text_width, static_cast<int>(widest));
    t.columns.erase(variable);
}

}  // namespace host::output
