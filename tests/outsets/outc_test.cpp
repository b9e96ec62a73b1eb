// The OUTC= data set of whole procedure runs, read back from CSV: its
// variables, the order of its records, and every number of the staff-by-
// smoking analysis against an independent singular value decomposition.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/data/libraries.h"
#include "tests/outsets/outsets_support.h"

// LAPACK's Fortran SVD routine: every argument is passed by pointer, and matrices are column-major
// with their leading dimensions.
extern "C" void dgesvd_(const char *jobu, const char *jobvt, const int *m, const int *n, double *a,
                        const int *lda, double *s, double *u, const int *ldu, double *vt,
                        const int *ldvt, double *work, const int *lwork, int *info);

namespace {

// The staff-by-smoking counts have 5 staff rows and 4 smoking columns. Row totals are 11, 18, 51,
// 88 and 25, column totals 61, 45, 62 and 25, grand total 193.
const int kRows = 5, kCols = 4;
const double kTable[kRows][kCols] = {
    {4, 2, 3, 2}, {4, 3, 7, 4}, {25, 10, 12, 4}, {18, 24, 33, 13}, {10, 6, 7, 2}};
// The supplementary national row; its counts sum to 100, so its profile is each count over 100.
const double kNational[kCols] = {42, 29, 20, 9};
const char *const kStaff[kRows] = {"Senior managers", "Junior managers", "Senior employees",
                                   "Junior employees", "Secretaries"};
const char *const kHabits[kCols] = {"none", "light", "medium", "heavy"};

// Correspondence analysis of kTable from the SVD of its standardized
// residuals: masses, singular values and vectors, profile distances.
struct Oracle {
    // r and c hold row and column masses and s the four singular values. u holds the first four
    // left vectors by row and v the right vectors by column. total is their squared sum, the total
    // inertia.
    double r[kRows] = {}, c[kCols] = {}, s[kCols] = {};
    double u[kRows][kCols] = {}, v[kCols][kCols] = {};
    double total = 0;

    Oracle()
    {
        double n = 0;
        for (int i = 0; i < kRows; ++i)
            for (int j = 0; j < kCols; ++j)
                n += kTable[i][j];
        for (int i = 0; i < kRows; ++i)
            for (int j = 0; j < kCols; ++j) {
                // Masses are marginal proportions, e.g. r[0] = 11/193 and c[0] = 61/193.
                r[i] += kTable[i][j] / n;
                c[j] += kTable[i][j] / n;
            }
        // Each cell holds its standardized residual (p_ij - r_i c_j) / sqrt(r_i c_j), stored at i
        // + 5 j for the column-major routine.
        std::vector<double> a(kRows * kCols);  // column-major
        for (int i = 0; i < kRows; ++i)
            for (int j = 0; j < kCols; ++j)
                a[i + kRows * j] = (kTable[i][j] / n - r[i] * c[j]) / std::sqrt(r[i] * c[j]);
        // An lwork of 256 is ample for a 5 x 4 matrix; info is 0 on success.
        int m = kRows, k = kCols, lwork = 256, info = 0;
        std::vector<double> uu(kRows * kRows), vt(kCols * kCols), work(256);
        // Job "A" returns all of U (5 x 5) and all of V transposed (4 x 4); the input matrix is
        // overwritten.
        dgesvd_("A", "A", &m, &k, a.data(), &m, s, uu.data(), &m, vt.data(), &k, work.data(), &lwork, &info);
        EXPECT_EQ(info, 0);
        // Only U's first four columns are copied, one per singular value.
        for (int i = 0; i < kRows; ++i)
            for (int d = 0; d < kCols; ++d)
                u[i][d] = uu[i + kRows * d];
        // Row d of VT is right vector d, so element (d, j), stored at d + 4 j, becomes v[j][d].
        for (int j = 0; j < kCols; ++j)
            for (int d = 0; d < kCols; ++d)
                v[j][d] = vt[d + kCols * j];
        // The sum of squared singular values equals the total inertia, chi-square over n.
        for (int d = 0; d < kCols; ++d)
            total += s[d] * s[d];
    }
    // Principal coordinates: the standard coordinate (vector element over the root of the mass)
    // times the singular value.
    double row_coord(int i, int d) const { return u[i][d] * s[d] / std::sqrt(r[i]); }
    double col_coord(int j, int d) const { return v[j][d] * s[d] / std::sqrt(c[j]); }
    // Squared chi-square distance of a profile over the columns to their masses.
    double row_dist2(const double *profile) const
    {
        double d2 = 0;
        for (int j = 0; j < kCols; ++j)
            d2 += (profile[j] - c[j]) * (profile[j] - c[j]) / c[j];
        return d2;
    }
    double col_dist2(int j) const
    {
        double d2 = 0;
        for (int i = 0; i < kRows; ++i) {
            // The column profile divides each count by its column total c[j] n, e.g. 4/61 for
            // Senior managers in none.
            double p = kTable[i][j] / (c[j] * n());
            d2 += (p - r[i]) * (p - r[i]) / r[i];
        }
        return d2;
    }
    // Recomputes 193, since the constructor's n is a local.
    double n() const
    {
        double t = 0;
        for (int i = 0; i < kRows; ++i)
            for (int j = 0; j < kCols; ++j)
                t += kTable[i][j];
        return t;
    }
};

// Two dimensions, with the ID variable staff naming the records.
const char kSmokingStep[] = "dualmap data=smoking dimens=2 outc=oc; var none light medium heavy; "
                            "id staff; weight weight;";

const std::vector<std::string> kDims2 = {"Quality", "Mass",   "Inertia", "Dim1",  "Dim2",
                                         "Contr1",  "Contr2", "SqCos1",  "SqCos2", "Best1",
                                         "Best2",   "Best"};

// Runs once per debug-word setting: none, and zmalimit=2. The instances are named plain and
// spilled.
class OutcSmoking : public ::testing::TestWithParam<const char *> {};

TEST_P(OutcSmoking, RecordsMatchAnIndependentSvd)
{
    host::Settings settings = dmtest::test_settings();
    settings.debug_words = GetParam();
    dmtest::HostFixture fx(settings);
    fx.write_work_file("smoking.csv", ostest::kSmoking);
    ASSERT_EQ(fx.run_driver(kSmokingStep), 0) << fx.log();
    ostest::Csv oc = ostest::read_csv(fx.work_dir() + "/oc.csv");
    ASSERT_TRUE(oc.ok) << fx.log();

    // The ID variable stands where _NAME_ would.
    std::vector<std::string> header = {"_TYPE_", "staff"};
    header.insert(header.end(), kDims2.begin(), kDims2.end());
    EXPECT_EQ(oc.header, header);
    // One INERTIA record, the five staff rows, the supplementary row, then the four columns: 11
    // records.
    EXPECT_EQ(oc.types(), (std::vector<std::string>{"INERTIA", "OBS", "OBS", "OBS", "OBS", "OBS", "SUPOBS",
                                                    "VAR", "VAR", "VAR", "VAR"}));
    ASSERT_EQ(oc.rows.size(), 11u);

    Oracle o;
    // Absolute tolerance for every comparison with the oracle.
    const double tol = 1e-10;
    // Greenacre's published principal inertias of this table.
    EXPECT_NEAR(o.s[0] * o.s[0], 0.07476, 5e-6);
    EXPECT_NEAR(o.s[1] * o.s[1], 0.01002, 5e-6);

    // INERTIA: the total and the principal inertias, nothing else.
    EXPECT_EQ(oc.text(0, "staff"), "");
    // The INERTIA record's Inertia is the total, and Contr1 and Contr2 hold the first two
    // principal inertias s^2.
    EXPECT_NEAR(oc.num(0, "Inertia"), o.total, tol);
    EXPECT_NEAR(oc.num(0, "Contr1"), o.s[0] * o.s[0], tol);
    EXPECT_NEAR(oc.num(0, "Contr2"), o.s[1] * o.s[1], tol);
    // Every other dimension variable of that record must be missing.
    for (const std::string &v : kDims2)
        if (v != "Inertia" && v != "Contr1" && v != "Contr2") {
            EXPECT_TRUE(oc.missing(0, v)) << v;
        }

    // The sign of an axis is arbitrary: take it from the largest row
    // coordinate, then rows, the supplementary row and the columns must
    // all agree with it.
    double sign[2];
    // Checks the row with the largest oracle coordinate on each axis. If the data set's value
    // there has the opposite sign, sign[d] is -1 and every coordinate on that axis is compared
    // negated. Contributions and squared cosines are squares and need no sign.
    for (int d = 0; d < 2; ++d) {
        int big = 0;
        for (int i = 1; i < kRows; ++i)
            if (std::fabs(o.row_coord(i, d)) > std::fabs(o.row_coord(big, d)))
                big = i;
        sign[d] = (oc.num(1 + static_cast<size_t>(big), d ? "Dim2" : "Dim1") < 0) == (o.row_coord(big, d) < 0)
                      ? 1.0
                      : -1.0;
    }
    const char *dim[2] = {"Dim1", "Dim2"}, *contr[2] = {"Contr1", "Contr2"}, *cos2[2] = {"SqCos1", "SqCos2"};

    for (int i = 0; i < kRows; ++i) {
        // Rows occupy records 1 to 5, after the INERTIA record.
        size_t rec = 1 + static_cast<size_t>(i);
        SCOPED_TRACE(kStaff[i]);
        double profile[kCols], quality = 0;
        for (int j = 0; j < kCols; ++j)
            profile[j] = kTable[i][j] / (o.r[i] * o.n());
        double d2 = o.row_dist2(profile);
        EXPECT_EQ(oc.text(rec, "staff"), kStaff[i]);
        EXPECT_NEAR(oc.num(rec, "Mass"), o.r[i], tol);
        // Relative inertia is mass times squared distance over the total, so the five rows' values
        // sum to 1.
        EXPECT_NEAR(oc.num(rec, "Inertia"), o.r[i] * d2 / o.total, tol);
        for (int d = 0; d < 2; ++d) {
            double f = o.row_coord(i, d);
            EXPECT_NEAR(oc.num(rec, dim[d]), sign[d] * f, tol);
            // A row's contribution to an axis is the squared left vector element, since r f^2 /
            // s^2 reduces to u^2.
            EXPECT_NEAR(oc.num(rec, contr[d]), o.u[i][d] * o.u[i][d], tol);
            // The squared cosine is the share of the squared distance lying on the axis; its sum
            // over both axes is the quality.
            EXPECT_NEAR(oc.num(rec, cos2[d]), f * f / d2, tol);
            quality += f * f / d2;
        }
        EXPECT_NEAR(oc.num(rec, "Quality"), quality, tol);
        // Best is the dimension with the larger contribution; a tie gives 1.
        EXPECT_EQ(oc.num(rec, "Best"), o.u[i][1] * o.u[i][1] > o.u[i][0] * o.u[i][0] ? 2.0 : 1.0);
    }

    // SUPOBS: placed on the axes, but without mass, inertia, contributions
    // or best dimensions.
    {
        // The SUPOBS record follows the five rows.
        const size_t rec = 6;
        double profile[kCols], t = 0, quality = 0;
        for (int j = 0; j < kCols; ++j)
            t += kNational[j];
        for (int j = 0; j < kCols; ++j)
            profile[j] = kNational[j] / t;
        double d2 = o.row_dist2(profile);
        EXPECT_EQ(oc.text(rec, "staff"), "National average");
        for (const char *v : {"Mass", "Inertia", "Contr1", "Contr2", "Best1", "Best2", "Best"})
            EXPECT_TRUE(oc.missing(rec, v)) << v;
        for (int d = 0; d < 2; ++d) {
            double f = 0;
            for (int j = 0; j < kCols; ++j)
                f += profile[j] * o.v[j][d] / std::sqrt(o.c[j]);
            EXPECT_NEAR(oc.num(rec, dim[d]), sign[d] * f, tol);
            EXPECT_NEAR(oc.num(rec, cos2[d]), f * f / d2, tol);
            quality += f * f / d2;
        }
        EXPECT_NEAR(oc.num(rec, "Quality"), quality, tol);
    }

    for (int j = 0; j < kCols; ++j) {
        // Columns occupy records 7 to 10.
        size_t rec = 7 + static_cast<size_t>(j);
        SCOPED_TRACE(kHabits[j]);
        double d2 = o.col_dist2(j);
        EXPECT_EQ(oc.text(rec, "staff"), kHabits[j]);
        EXPECT_NEAR(oc.num(rec, "Mass"), o.c[j], tol);
        EXPECT_NEAR(oc.num(rec, "Inertia"), o.c[j] * d2 / o.total, tol);
        for (int d = 0; d < 2; ++d) {
            // Column principal coordinate: its contribution is v^2 and its squared cosine g^2 over
            // the column's squared distance.
            double g = o.col_coord(j, d);
            EXPECT_NEAR(oc.num(rec, dim[d]), sign[d] * g, tol);
            EXPECT_NEAR(oc.num(rec, contr[d]), o.v[j][d] * o.v[j][d], tol);
            EXPECT_NEAR(oc.num(rec, cos2[d]), g * g / d2, tol);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Store, OutcSmoking, ::testing::Values("", "zmalimit=2"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // Names each instance by its parameter: an empty debug string is
                             // plain, any other is spilled.
                             return std::string(*info.param ? "spilled" : "plain");
                         });

// A 3 x 3 crossing of two TABLES variables, one case per line.
std::string survey()
{
    // 25 cases in all, with row totals 8, 7 and 10.
    const char *region[3] = {"North", "South", "East"}, *fruit[3] = {"Apple", "Berry", "Cherry"};
    const int counts[3][3] = {{5, 1, 2}, {1, 4, 2}, {2, 2, 6}};
    std::string csv = "region,fruit\n";
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < counts[i][j]; ++k)
                csv += std::string(region[i]) + "," + fruit[j] + "\n";
    return csv;
}

// Which records NOROW=/NOCOLUMN= keep, and the SOURCE variable.
TEST(Outc, RecordsKeptAndSourceVariable)
{
    // norow=data drops the OBS records and nocolumn=data the VAR records; source adds _VAR_,
    // naming each record's variable.
    struct Case {
        const char *options;
        std::vector<std::string> types;
        std::vector<std::string> var;   // _VAR_ of each record; empty: no SOURCE
        std::vector<std::string> name;  // _NAME_ of each record
    } cases[] = {
        {"", {"INERTIA", "OBS", "OBS", "OBS", "VAR", "VAR", "VAR"}, {},
         {"", "East", "North", "South", "Apple", "Berry", "Cherry"}},
        {"source",
         {"INERTIA", "OBS", "OBS", "OBS", "VAR", "VAR", "VAR"},
         {"", "region", "region", "region", "fruit", "fruit", "fruit"},
         {"", "East", "North", "South", "Apple", "Berry", "Cherry"}},
        {"source norow=data", {"INERTIA", "VAR", "VAR", "VAR"}, {"", "fruit", "fruit", "fruit"},
         {"", "Apple", "Berry", "Cherry"}},
        {"nocolumn=data", {"INERTIA", "OBS", "OBS", "OBS"}, {}, {"", "East", "North", "South"}},
        {"norow=data nocolumn=data", {"INERTIA"}, {}, {""}},
    };
    // The expected _NAME_ values run East, North, South and Apple, Berry, Cherry: sorted order,
    // not the North, South, East order of the data.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        // A fresh fixture per case, so no output data set carries over.
        dmtest::HostFixture fx;
        fx.write_work_file("survey.csv", survey());
        std::string step = std::string("dualmap data=survey outc=oc ") + c.options + "; tables region, fruit;";
        ASSERT_EQ(fx.run_driver(step), 0) << fx.log();
        ostest::Csv oc = ostest::read_csv(fx.work_dir() + "/oc.csv");
        ASSERT_TRUE(oc.ok) << fx.log();
        // _VAR_ is expected only when the case lists variables, that is, with source.
        std::vector<std::string> header = {"_TYPE_"};
        if (!c.var.empty())
            header.push_back("_VAR_");
        header.push_back("_NAME_");
        header.insert(header.end(), kDims2.begin(), kDims2.end());
        EXPECT_EQ(oc.header, header);
        EXPECT_EQ(oc.types(), c.types);
        std::vector<std::string> var, name;
        for (size_t r = 0; r < oc.rows.size(); ++r) {
            var.push_back(oc.text(r, "_VAR_"));
            name.push_back(oc.text(r, "_NAME_"));
        }
        if (!c.var.empty()) {
            EXPECT_EQ(var, c.var);
        }
        EXPECT_EQ(name, c.name);
        // The inertia record stands whatever else is dropped.
        EXPECT_GT(oc.num(0, "Inertia"), 0);
    }
}

// BY groups: each group's records after its BY value, the inertia record
// first; the ID variable keeps its label through the schema beside the file.
TEST(Outc, ByGroupsAndTheIdLabel)
{
    dmtest::HostFixture fx;
    // Two BY groups of the same five staff rows.
    std::string csv = "g,staff,none,light,medium,heavy\n";
    for (int g = 1; g <= 2; ++g)
        for (int i = 0; i < kRows; ++i) {
            csv += std::to_string(g) + "," + kStaff[i];
            for (int j = 0; j < kCols; ++j)
                csv += "," + std::to_string(static_cast<int>(kTable[i][j]) * (g == 2 && j == i % kCols ? 3 : 1));
            csv += "\n";
        }
    fx.write_work_file("s.csv", csv);
    // A schema beside the CSV gives staff a label.
    fx.write_work_file("s.schema.json", R"({"variables": {"staff": {"label": "Staff group"}}})");
    ASSERT_EQ(fx.run_driver("dualmap data=s outc=oc; var none light medium heavy; id staff; by g;"), 0)
        << fx.log();
    ostest::Csv oc = ostest::read_csv(fx.work_dir() + "/oc.csv");
    ASSERT_TRUE(oc.ok) << fx.log();
    // The BY variable leads the header, and staff stands at position 2.
    EXPECT_EQ(oc.header.at(0), "g");
    EXPECT_EQ(oc.header.at(2), "staff");
    std::vector<std::string> by, types;
    for (size_t r = 0; r < oc.rows.size(); ++r) {
        by.push_back(oc.text(r, "g"));
        types.push_back(oc.text(r, "_TYPE_"));
    }
    // Ten records per group: with no weight statement there is no supplementary row.
    const std::vector<std::string> group = {"INERTIA", "OBS", "OBS", "OBS", "OBS", "OBS",
                                            "VAR",     "VAR", "VAR", "VAR"};
    std::vector<std::string> want_types = group, want_by(10, "1");
    want_types.insert(want_types.end(), group.begin(), group.end());
    want_by.insert(want_by.end(), 10, "2");
    EXPECT_EQ(types, want_types);
    EXPECT_EQ(by, want_by);
    // the groups differ, and so do their total inertias
    EXPECT_NE(oc.num(0, "Inertia"), oc.num(10, "Inertia"));

    std::string error;
    // Reopens the output through the session's data libraries to check the attributes the schema
    // carried through.
    host::DataSet *ds = fx.session().data().open_input("oc", false, &error);
    ASSERT_NE(ds, nullptr) << error;
    ASSERT_NE(ds->find("staff"), nullptr);
    EXPECT_EQ(ds->find("staff")->label, "Staff group");
    EXPECT_FALSE(ds->find("staff")->numeric);
    EXPECT_TRUE(ds->find("Dim1")->numeric);
    fx.session().data().end_step();
}

}  // namespace
