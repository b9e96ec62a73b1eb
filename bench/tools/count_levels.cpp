// The floor of the multiple-analysis benchmarks: reads a CSV file once and
// counts the cases of every level of every variable, which any analysis of
// the file must at least do. Prints each variable's name and number of
// levels. The generated files have a header line and no quoted fields, so
// cells are split at commas and records at newlines, nothing more.
//
//   count_levels FILE
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct Variable {
    std::string name;
    std::unordered_map<std::string, long> levels;
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: count_levels FILE\n");
        return 2;
    }
    FILE *f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<Variable> vars;
    std::vector<char> buf(1 << 20);
    bool header = true;
    size_t column = 0;
    std::string cell;

    // Ends the cell: the header names a variable, any other line adds a case.
    auto end_cell = [&] {
        if (header) {
            vars.push_back(Variable{cell, {}});
        } else if (column < vars.size()) {
            ++vars[column].levels[cell];
        }
        cell.clear();
        ++column;
    };
    size_t got;
    while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
        for (size_t i = 0; i < got; ++i) {
            char ch = buf[i];
            if (ch == ',') {
                end_cell();
            } else if (ch == '\n') {
                end_cell();
                header = false;
                column = 0;
            } else if (ch != '\r') {
                cell.push_back(ch);
            }
        }
    }
    if (!cell.empty() || column > 0)
        end_cell();
    std::fclose(f);
    long cases = 0;
    for (const Variable &v : vars) {
        long n = 0;
        for (const auto &level : v.levels)
            n += level.second;
        cases = n > cases ? n : cases;
        std::printf("%s %zu\n", v.name.c_str(), v.levels.size());
    }
    std::printf("cases %ld\n", cases);
    return 0;
}
