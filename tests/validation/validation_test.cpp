// Validation against independent packages: each case runs a whole DUALMAP
// step through the real host on a published data set and compares the
// delivered tables with values that R's ca and FactoMineR computed
// (tests/validation/make_references.R writes both the data and the
// reference files; see there for the exact R expressions).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/objects/objects.h"
#include "host/output/delivery.h"
#include "tests/support/module_harness.h"
#include "tests/validation/validation_support.h"

namespace {

using valid::LabelStyle;

enum class Kind {
    Coords,  // a coordinate table against a point quantity, up to axis signs
    Values,  // the dimension rows of one column against per-dimension values
    Total,   // the total row's cell of one column against a single value
    Stats,   // a per-dimension point statistic (no sign): Dim1..Dimm as they are
    Point,   // one column of a point table against one value per point
};

struct Check {
    Kind kind;
    std::string table;
    std::string key;
    std::string column;  // Values and Total: the column compared
};

struct Case {
    std::string name;
    std::string reference;
    std::vector<std::string> data;
    std::string statements;
    std::string by;  // the BY line of the group whose tables are compared ("": no BY)
    LabelStyle labels;
    // The first coordinate check fixes the axis signs for all the others.
    std::vector<Check> checks;
    std::string debug_words = {};  // e.g. a matrix store limit that forces spilling
};

Check coords(const std::string &table, const std::string &key)
{
    return {Kind::Coords, table, key, ""};
}

Check values(const std::string &table, const std::string &column, const std::string &key)
{
    return {Kind::Values, table, key, column};
}

Check total(const std::string &table, const std::string &column, const std::string &key)
{
    return {Kind::Total, table, key, column};
}

Check stats(const std::string &table, const std::string &key)
{
    return {Kind::Stats, table, key, ""};
}

Check point(const std::string &table, const std::string &column, const std::string &key)
{
    return {Kind::Point, table, key, column};
}

// The point statistics of one side ("Row" or "Col"; keys "row." or "col.").
std::vector<Check> point_statistics(const std::string &side, const std::string &key)
{
    return {point(side + "QualMassIn", "Quality", key + ".quality"),
            point(side + "QualMassIn", "Mass", key + ".mass"),
            point(side + "QualMassIn", "Inertia", key + ".inertia"),
            stats(side + "Contr", key + ".contr"),
            stats(side + "SqCos", key + ".sqcos"),
            stats("Sup" + side + "SqCos", "sup" + key + ".sqcos"),
            point("Sup" + side + "Quality", "Quality", "sup" + key + ".quality")};
}

// Singular values, principal inertias, their percents and the total inertia.
std::vector<Check> inertias()
{
    return {values("Inertias", "Value", "sv"), values("Inertias", "Inertia", "inertia"),
            values("Inertias", "Percent", "percent"), total("Inertias", "Inertia", "total")};
}

std::vector<Check> join(std::vector<Check> a, const std::vector<Check> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const char kSmokeVar[] =
    "var none light medium heavy smokers; id staff; weight weight; supplementary smokers;";
const char kChildrenVars[] =
    "var unqualified cep bepc high_school_diploma university thirty fifty more_fifty; id word; "
    "weight weight; supplementary thirty fifty more_fifty;";
const char kBurtVars7[] =
    "var A1 A2 A3 A4 A5 B1 B2 B3 B4 B5 C1 C2 C3 C4 C5 D1 D2 D3 D4 D5 sex1 sex2 age1 age2 age3 "
    "age4 age5 age6 edu1 edu2 edu3 edu4 edu5 edu6; supplementary sex1 sex2 age1 age2 age3 age4 "
    "age5 age6 edu1 edu2 edu3 edu4 edu5 edu6;";
const char kBurtVars[] = "var A1 A2 A3 A4 A5 B1 B2 B3 B4 B5 C1 C2 C3 C4 C5 D1 D2 D3 D4 D5;";

// The smoking table in one pair of scalings: the active rows and columns,
// the national average as a supplementary row and the smokers of any kind
// as a supplementary column.
Case smoke_scaling(const std::string &name, const std::string &row, const std::string &col)
{
    return {name, "smoke.csv", {"smoke.csv"},
            "dualmap data=smoke dimens=3 short row=" + row + " column=" + col + "; " + kSmokeVar,
            "", LabelStyle::Same,
            join({coords("RowCoors", "row." + row), coords("SupRowCoors", "suprow." + row),
                  coords("ColCoors", "col." + col), coords("SupColCoors", "supcol." + col)},
                 inertias())};
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    // Greenacre's smoking data, ca::ca(suprow = 6, supcol = 5) with the
    // national average and the smokers supplementary:
    // every row scaling and every column scaling once, DIMENS=3 (all axes).
    all.push_back(smoke_scaling("SmokePrincipal", "DAD", "DBD"));
    all.push_back(smoke_scaling("SmokeStandardRows", "DA", "BD"));
    all.push_back(smoke_scaling("SmokeMassRows", "AD", "DB"));
    all.push_back(smoke_scaling("SmokeMassStandard", "A", "B"));
    all.push_back(smoke_scaling("SmokeSquareRoot", "DAD1/2", "DBD1/2"));
    all.push_back(smoke_scaling("SmokeOnePlusSigma", "DAID1/2", "DBID1/2"));
    // The same table as one record per case, and as weighted cell records.
    std::vector<Check> smoke = join({coords("RowCoors", "row.DAD"), coords("ColCoors", "col.DBD")},
                                    inertias());
    all.push_back({"SmokeRawCases", "smoke.csv", {"smoke_cases.csv"},
                   "dualmap data=smoke_cases dimens=3; tables staff, smoking;", "",
                   LabelStyle::Same, smoke});
    all.push_back({"SmokeFrequencyRecords", "smoke.csv", {"smoke_freq.csv"},
                   "dualmap data=smoke_freq dimens=3; tables staff, smoking; weight count;", "",
                   LabelStyle::Same, smoke});
    // FREQOUT: the same cell records taken as the table in their own order,
    // smoking classes (the slower index) as rows: the transposed table, whose
    // principal coordinates are the original's with rows and columns swapped.
    all.push_back({"SmokeFreqoutRecords", "smoke.csv", {"smoke_freq.csv"},
                   "dualmap data=smoke_freq dimens=3 freqout; tables smoking, staff; weight count;", "",
                   LabelStyle::Same,
                   join({coords("RowCoors", "col.DBD"), coords("ColCoors", "row.DAD")}, inertias())});
    // MISSING: every seventh case lacks its smoking class, which becomes a
    // category of its own (blank label), as an empty level in R's table().
    all.push_back({"SmokeMissingAsCategory", "smoke_missing.csv", {"smoke_missing.csv"},
                   "dualmap data=smoke_missing missing dimens=4; tables staff, smoking;", "",
                   LabelStyle::Same,
                   join({coords("RowCoors", "row.DAD"), coords("ColCoors", "col.DBD")}, inertias())});
    // FactoMineR::CA(children, row.sup = 15:18, col.sup = 6:8), all four axes.
    all.push_back({"ChildrenSupplementary", "children.csv", {"children.csv"},
                   std::string("dualmap data=children dimens=4; ") + kChildrenVars, "",
                   LabelStyle::Same,
                   {coords("RowCoors", "row.DAD"), coords("ColCoors", "col.DBD"),
                    coords("SupRowCoors", "suprow.DAD"), coords("SupColCoors", "supcol.DBD"),
                    values("Inertias", "Value", "sv"), values("Inertias", "Inertia", "inertia"),
                    values("Inertias", "Percent", "percent")}});
    // FactoMineR's point statistics of the same analysis on two axes.
    all.push_back({"ChildrenStatistics", "children.csv", {"children.csv"},
                   std::string("dualmap data=children dimens=2; ") + kChildrenVars, "",
                   LabelStyle::Same,
                   join(point_statistics("Row", "row"), point_statistics("Col", "col"))});
    // ca::mjca on wg93's questions A-D. The multiple analysis decomposes the
    // Burt table, yet its inertias and map are the indicator coding's:
    // lambda_k = mjca(lambda = "indicator")$sv^2, and standard coordinates
    // times sqrt(lambda_k) (mjca's Burt map has lambda_k instead). Then the
    // adjusted inertias, and sex, age and edu supplementary.
    const std::string adjusted = " mca unadjusted greenacre benzecri; ";
    std::vector<Check> mca = {
        coords("ColCoors", "col.indicator"),
        values("Inertias", "Value", "indicator.sv"),
        values("Inertias", "Inertia", "indicator.inertia"),
        values("Inertias", "Percent", "indicator.percent"),
        total("Inertias", "Inertia", "indicator.total"),
        values("AdjInGreenacre", "AdjInertia", "adj.inertia"),
        values("AdjInGreenacre", "Percent", "adj.greenacre.percent"),
        values("AdjInBenzecri", "AdjInertia", "adj.inertia"),
        values("AdjInBenzecri", "Percent", "adj.benzecri.percent"),
        values("AdjInGreenacre", "Inertia", "adj.lambda"),
        values("AdjInBenzecri", "Inertia", "adj.lambda"),
        total("AdjInGreenacre", "AdjInertia", "adj.sum"),
        total("AdjInGreenacre", "Percent", "adj.greenacre.explained"),
        total("AdjInBenzecri", "AdjInertia", "adj.sum"),
        total("AdjInBenzecri", "Percent", "adj.benzecri.explained"),
    };
    all.push_back({"MultipleWithSupplementary", "wg93_mca.csv", {"wg93.csv"},
                   "dualmap data=wg93" + adjusted +
                       "tables A B C D sex age edu; supplementary sex age edu;",
                   "", LabelStyle::Same, join(mca, {coords("SupColCoors", "supcol.indicator")})});
    // The Burt table of A-D given as data (mjca's Burt matrix).
    all.push_back({"BurtTableInput", "wg93_mca.csv", {"wg93_burt.csv"},
                   "dualmap data=wg93_burt nvars=4" + adjusted + kBurtVars,
                   "", LabelStyle::Joined, mca});
    // The Burt table of all seven variables, sex, age and edu supplementary.
    all.push_back({"BurtTableSupplementary", "wg93_mca.csv", {"wg93_burt7.csv"},
                   "dualmap data=wg93_burt7 nvars=7" + adjusted + kBurtVars7,
                   "", LabelStyle::Joined, join(mca, {coords("SupColCoors", "supcol.indicator")})});
    // The 871 x 20 indicator table, ca::ca(indicator matrix).
    all.push_back({"BinaryIndicator", "wg93_binary.csv", {"wg93.csv"},
                   "dualmap data=wg93 binary short; tables A B C D;", "", LabelStyle::Same,
                   {coords("ColCoors", "col.DBD"), coords("RowCoors", "row.DAD"),
                    values("Inertias", "Value", "sv"), values("Inertias", "Inertia", "inertia"),
                    values("Inertias", "Percent", "percent")}});
    // Stacked and crossed row variables against sex (one axis).
    std::vector<Check> one_axis = {coords("RowCoors", "row.DAD"), coords("ColCoors", "col.DBD"),
                                   values("Inertias", "Value", "sv"),
                                   values("Inertias", "Inertia", "inertia")};
    all.push_back({"StackedRows", "wg93_stacked.csv", {"wg93.csv"},
                   "dualmap data=wg93 dimens=1; tables A B, sex;", "", LabelStyle::RowsNamed,
                   one_axis});
    all.push_back({"CrossedRows", "wg93_crossed.csv", {"wg93.csv"},
                   "dualmap data=wg93 dimens=1 cross=row; tables A B, sex;", "", LabelStyle::Level,
                   one_axis});
    // A against B within each sex: each BY group its own ca::ca.
    for (int g = 1; g <= 2; ++g) {
        std::string p = "g" + std::to_string(g) + ".";
        all.push_back({g == 1 ? "ByGroupFirst" : "ByGroupSecond", "wg93_by.csv", {"wg93.csv"},
                       "dualmap data=wg93; by sex; tables A, B;", "sex=" + std::to_string(g),
                       LabelStyle::Level,
                       {coords("RowCoors", p + "row.DAD"), coords("ColCoors", p + "col.DBD"),
                        values("Inertias", "Value", p + "sv"),
                        values("Inertias", "Inertia", p + "inertia")}});
    }
    return all;
}

// The same cases with a matrix store of one double, so that every matrix
// lives on the utility file: the numbers must not change.
std::vector<Case> spilled_cases()
{
    std::vector<Case> all = cases();
    for (Case &c : all) {
        c.name += "Spilled";
        c.debug_words = "zmalimit=2";
    }
    return all;
}

// The tables called `name` that the step delivered for the BY group `by`.
std::vector<const host::output::Table *> tables_named(
    const std::vector<host::output::Table> &all, const std::string &name, const std::string &by)
{
    std::vector<const host::output::Table *> out;
    for (const auto &t : all)
        if (t.name == name && t.by == by)
            out.push_back(&t);
    return out;
}

// Names the case in test output (instead of its bytes).
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

std::string names(const std::vector<host::output::Table> &all)
{
    std::string out;
    for (const auto &t : all)
        out += t.name + " ";
    return out;
}

class Validation : public ::testing::TestWithParam<Case> {};

TEST_P(Validation, AgreesWithIndependentPackage)
{
    const Case &c = GetParam();
    valid::Reference ref = valid::load_reference(c.reference);
    ASSERT_FALSE(ref.empty());

    host::Settings settings = dmtest::test_settings();
    settings.listing_file = settings.work_dir + "/listing.txt";
    settings.debug_words = c.debug_words;
    dmtest::HostFixture fx(settings);
    for (const std::string &file : c.data)
        fx.write_work_file(file, valid::data_file(file));
    int code = fx.run_driver(c.statements);
    ASSERT_EQ(code, 0) << fx.log();
    host::HostObject *m = fx.session().objects().last_manager();
    if (!m)
        m = fx.session().objects().manager();
    ASSERT_NE(m, nullptr);
    const std::vector<host::output::Table> &delivered = m->delivery->tables();

    std::vector<double> signs;
    for (const Check &k : c.checks) {
        SCOPED_TRACE(k.table + " / " + k.key);
        auto found = ref.find(k.key);
        ASSERT_NE(found, ref.end()) << "no reference " << k.key;
        std::vector<const host::output::Table *> ts = tables_named(delivered, k.table, c.by);
        ASSERT_EQ(ts.size(), 1u) << "table " << k.table << " for '" << c.by
                                 << "'; delivered: " << names(delivered);
        const host::output::Table &t = *ts[0];
        switch (k.kind) {
        case Kind::Coords:
            if (signs.empty()) {
                ASSERT_TRUE(valid::axis_signs(t, found->second, c.labels, &signs));
            }
            valid::compare_coords(t, found->second, c.labels, signs);
            break;
        case Kind::Stats:
            valid::compare_coords(t, found->second, c.labels,
                                  std::vector<double>(found->second.dims(), 1.0));
            break;
        case Kind::Point:
            valid::compare_point_column(t, k.column, found->second, c.labels);
            break;
        case Kind::Values:
            valid::compare_dimension_values(t, k.column, found->second);
            break;
        case Kind::Total:
            valid::compare_total(t, k.column, found->second);
            break;
        }
    }
}

std::string case_name(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Packages, Validation, ::testing::ValuesIn(cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Store, Validation, ::testing::ValuesIn(spilled_cases()), case_name);

}  // namespace
