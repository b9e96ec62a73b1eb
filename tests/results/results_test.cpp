// The results driver run through the whole procedure on the staff-by-smoking
// table: the step's code, the order of the delivered tables and one
// coordinate checked against an independent singular value decomposition.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/objects/objects.h"
#include "host/output/delivery.h"
#include "tests/results/results_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/module_harness.h"

// LAPACK's Fortran SVD routine, with every argument passed by pointer; it gives a reference that
// does not depend on the procedure's own solver.
extern "C" void dgesvd_(const char *jobu, const char *jobvt, const int *m, const int *n, double *a,
                        const int *lda, double *s, double *u, const int *ldu, double *vt,
                        const int *ldvt, double *work, const int *lwork, int *info);

namespace {

using dmtest::kSmoking;
using restest::Outcome;

// The smoking data goes into WORK as smoking.csv, which is the file that data=smoking reads.
Outcome run(const std::string &statements, const std::string &debug_words = "")
{
    return restest::run_step(statements, {{"smoking.csv", kSmoking}}, debug_words);
}


// Principal coordinate of the first row on the first axis, from the SVD of
// the standardized residuals of the active staff rows.
double first_row_principal(double *inertia1)
{
    // Only these five rows enter the analysis. Their row totals are 11, 18, 51, 88 and 25, their
    // column totals are 61, 45, 62 and 25, and the grand total is 193.
    const double n[5][4] = {{4, 2, 3, 2}, {4, 3, 7, 4}, {25, 10, 12, 4}, {18, 24, 33, 13}, {10, 6, 7, 2}};
    double total = 0, r[5] = {}, c[4] = {};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) {
            total += n[i][j];
            r[i] += n[i][j];
            c[j] += n[i][j];
        }
    // LAPACK expects column-major storage, so cell (i, j) goes to a[i + 5 * j] with a leading
    // dimension of 5.
    std::vector<double> a(20);  // column-major 5 x 4
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) {
            double p = n[i][j] / total, ri = r[i] / total, cj = c[j] / total;
            a[i + 5 * j] = (p - ri * cj) / std::sqrt(ri * cj);
        }
    // lda and ldu equal m (5) and ldvt equals k (4); 200 doubles is the workspace size declared to
    // dgesvd_.
    int m = 5, k = 4, lwork = 200, info = 0;
    std::vector<double> s(4), u(25), vt(16), work(200);
    dgesvd_("A", "A", &m, &k, a.data(), &m, s.data(), u.data(), &m, vt.data(), &k, work.data(), &lwork,
            &info);
    EXPECT_EQ(info, 0);
    *inertia1 = s[0] * s[0];
    // Row 0 of the first left singular vector is u[0] in column-major order. Scaling by s[0] and
    // dividing by the square root of the row mass 11/193 gives the principal coordinate.
    return u[0] * s[0] / std::sqrt(r[0] / total);
}

// The parameter is the debug_words string, so one body runs under both settings given at the
// instantiation.
class Results : public ::testing::TestWithParam<const char *> {};

TEST_P(Results, TablesInOrderAndCoordinateMatchesSvd)
{
    Outcome r = run("dualmap data=smoking dimens=2 observed expected deviation cellchi2 rp cp; "
                    "var none light medium heavy; id staff; weight weight;",
                    GetParam());
    ASSERT_EQ(r.code, 0) << r.log;
    const std::vector<std::string> expected = {
        "Observed", "SupRows", "Expected", "Deviations", "CellChiSq", "RowProfiles",
        "SupRowProfiles", "ColProfiles", "RowCoors", "SupRowCoors", "RowQualMassIn",
        "SupRowQuality", "RowContr", "RowSqCos", "SupRowSqCos", "ColCoors", "ColQualMassIn",
        "ColContr", "ColSqCos"};
    std::vector<std::string> got;
    // Only the labelled matrices and the Rows and Columns groups are kept. Inertias, DF, Plot and
    // the Best tables are dropped, so the list follows only the options requested.
    for (const auto &t : r.tables)
        if (t.name.rfind("Row", 0) == 0 || t.name.rfind("Col", 0) == 0 ||
            t.name.rfind("Sup", 0) == 0 || t.name == "Observed" || t.name == "Expected" ||
            t.name == "Deviations" || t.name == "CellChiSq")
            if (t.name.find("Best") == std::string::npos)
                got.push_back(t.name);
    EXPECT_EQ(got, expected) << r.log;

    const host::output::Table *rows = r.find("RowCoors");
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->group, "Rows");
    // Column 0 holds the row label, so column 1 is the first dimension.
    ASSERT_EQ(rows->rows.size(), 5u);
    EXPECT_EQ(r.find("ColCoors")->group, "Columns");
    double inertia1 = 0;
    double want = first_row_principal(&inertia1);
    EXPECT_NEAR(inertia1, 0.07476, 5e-6);
    // the sign of an axis is arbitrary
    EXPECT_NEAR(std::fabs(rows->rows[0][1].number), std::fabs(want), 1e-9);
    EXPECT_NEAR(std::fabs(want), 0.0658, 5e-5);

    // expected count of Senior managers x none: 11 x 61 / 193
    const host::output::Table *e = r.find("Expected");
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->rows[0][1].number, 11.0 * 61.0 / 193.0, 1e-4);
}

// The empty parameter is named plain and zmalimit=2 is named spilled. Both runs must deliver the
// same tables and numbers.
INSTANTIATE_TEST_SUITE_P(Store, Results, ::testing::Values("", "zmalimit=2"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(*info.param ? "spilled" : "plain");
                         });

// Which tables each option group prints, in printing order: the PRINT
// options set the flags, and the results driver prints the labelled
// matrices, the inertia tables, the "Rows" and "Columns" groups and the plot
// data in its fixed order (supplementary rows come from the negative weight).
TEST(ResultsOptions, EachOptionGroupPrintsItsTablesInOrder)
{
    const std::vector<std::string> rows = {"RowCoors", "SupRowCoors", "RowQualMassIn", "SupRowQuality",
                                           "RowContr", "RowBest", "RowSqCos", "SupRowSqCos"};
    const std::vector<std::string> cols = {"ColCoors", "ColQualMassIn", "ColContr", "ColBest", "ColSqCos"};
    // Concatenates the groups in the order listed, which is the printing order the cases expect.
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto &p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // Each case pairs its options with every table name it expects in delivery order; noprint
    // expects none at all.
    const std::vector<std::string> inertia = {"Inertias", "DF"}, plot = {"Plot"};
    struct Case {
        const char *options;
        std::vector<std::string> tables;
    } cases[] = {
        {"", join({inertia, rows, cols, plot})},
        {"short", join({inertia, {"RowCoors", "SupRowCoors", "ColCoors"}, plot})},
        {"short plots=none", join({inertia, {"RowCoors", "SupRowCoors", "ColCoors"}})},
        {"noprint", {}},
        {"norow", join({inertia, cols, plot})},
        {"nocolumn", join({inertia, rows, plot})},
        {"norow=data", join({inertia, rows, cols, plot})},
        {"all", join({{"Observed", "SupRows", "Expected", "Deviations", "CellChiSq", "RowProfiles",
                       "SupRowProfiles", "ColProfiles"},
                      inertia, rows, cols, plot})},
        {"observed print=percent", join({{"ObservedPct", "SupRowsPct"}, inertia, rows, cols, plot})},
        {"observed print=both", join({{"Observed", "ObservedPct", "SupRows", "SupRowsPct"}, inertia, rows,
                                      cols, plot})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        // The options go straight after data=smoking, so each case changes only the procedure
        // statement.
        Outcome r = run(std::string("dualmap data=smoking ") + c.options +
                        "; var none light medium heavy; id staff; weight weight;");
        EXPECT_EQ(r.code, 0) << r.log;
        std::vector<std::string> got;
        for (const auto &t : r.tables)
            got.push_back(t.name);
        EXPECT_EQ(got, c.tables) << r.log;
    }
}

// A table without association stops at message 15 after the observed table.
TEST(ResultsStop, IndependentTableEndsWithCode108)
{
    host::Settings s = dmtest::test_settings();
    dmtest::HostFixture fx(s);
    // Rows y and z are 2 and 3 times row x, so every expected count equals the observed one and
    // there is no inertia to analyse.
    fx.write_work_file("ind.csv", "k,a,b,c\nx,1,2,3\ny,2,4,6\nz,3,6,9\n");
    int code = fx.run_driver("dualmap data=ind observed; var a b c; id k;");
    EXPECT_EQ(code, 108) << fx.log();
    // The same manager lookup as run_step is used, because the test needs this fixture's code and
    // log directly.
    host::HostObject *m = fx.session().objects().manager();
    if (!m)
        m = fx.session().objects().last_manager();
    ASSERT_NE(m, nullptr);
    std::vector<std::string> got;
    for (const auto &t : m->delivery->tables())
        got.push_back(t.name);
    // Only the table printed before the stop may appear in the delivery.
    EXPECT_EQ(got, (std::vector<std::string>{"Observed"})) << fx.log();
}

}  // namespace
