/*
** Point statistics of one side (rows, then columns): contributions,
** squared cosines, quality, mass, inertia, the squared cosines and quality
** of the supplementary points, and the best dimensions.
**
** With A the generalized singular vectors of the side (A = D_r^(1/2) U),
** r the masses and sigma all d singular values: the contribution of point
** i to dimension k is A[i,k]^2 / r_i; r_i^2 times the point's squared
** distance to the centroid is sum_k (A[i,k] sigma_k)^2 over all
** dimensions, which the decomposition left in DMAP_DIST2 (read off the
** standardized residuals), and gives its inertia share and squared cosines.
** The row and column statistics share their matrices: the driver prints
** and writes the rows before dmapo12 replaces them.
*/
#include "analysis/analysis.h"

#include <math.h>

#include "module/com.h"
#include "setup/setup.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

/* What distinguishes the two sides. */
typedef struct SIDE {
    int vec;        /* A or B (VECLEFT, VECRIGHT) */
    int npts;       /* active points */
    int moff;       /* first mass of the side in MASSES */
    int ooff;       /* first mass of the other side in MASSES */
    int nother;     /* points of the other side */
    int nsup;       /* supplementary points */
    int supprof;    /* their profiles over the other side (SROWS, SCOLS) */
    int suppat;     /* their principal coordinates, then squared cosines */
    int burt;       /* supplementary categories of a multiple analysis */
    int tiemsg;     /* 62 rows, 63 columns */
} SIDE;

/* x / y, 0 when y is 0 (a point without mass or distance). */
static double ratio(double x, double y)
{
    return y != 0.0 ? x / y : 0.0;
}

/* PARTIAL, PATTERN and SUMMARYS of the active points. */
static void active_stats(const SIDE *s, int m, double inertia)
{
    zmareps(PARTIAL, 0.0, 0, s->npts, 0, m, 'r');
    zmareps(PATTERN, 0.0, 0, s->npts, 0, m, 'r');
    zmareps(SUMMARYS, 0.0, 0, s->npts, 0, 3, 'r');
    zmakeyl('f', 7, PARTIAL, PATTERN, SUMMARYS, s->vec, VALUES, MASSES, DMAP_DIST2);
    for (int i = 0; i < s->npts; ++i) {
        double mass = zmaelemk(MASSES, s->moff + i);
        double dist = zmaelemk(DMAP_DIST2, s->moff + i), quality = 0.0;
        for (int k = 0; k < m; ++k) {
            double a = zmaelem(s->vec, i, k);
            double v = a * zmaelemk(VALUES, k);
            double cos2 = ratio(v * v, dist);
            zmaeset(PARTIAL, i, k, ratio(a * a, mass));
            zmaeset(PATTERN, i, k, cos2);
            quality += cos2;
        }
        zmaeset(SUMMARYS, i, 0, quality);
        zmaeset(SUMMARYS, i, 1, mass);
        zmaeset(SUMMARYS, i, 2, ratio(ratio(dist, mass), inertia));
    }
    zmaclea(0);
}

/* Squared cosines (in place in s->suppat) and quality (SSUMMARYS) of the
** supplementary points. */
static void supplementary_stats(const SIDE *s, int m)
{
    COM *c = dmap_com();

    zmareps(SSUMMARYS, 0.0, 0, s->nsup, 0, 1, 'r');
    if (s->burt && c->fuzzy) {
        /* without disjunctive coding the indicator distances are unknown */
        zmareps(SSUMMARYS, dmap_host->missing, -1, -1, -1, -1, ' ');
        zmareps(s->suppat, dmap_host->missing, -1, -1, -1, -1, ' ');
        return;
    }
    zmakeyl('f', 4, SSUMMARYS, s->suppat, MASSES, s->burt ? SUPCOSNS : s->supprof);
    for (int p = 0; p < s->nsup; ++p) {
        double dist = 0.0, quality = 0.0;
        if (s->burt) {
            dist = ratio(c->burtn, zmaelemk(SUPCOSNS, p)) - 1.0;
        } else {
            for (int j = 0; j < s->nother; ++j) {
                double mass = zmaelemk(MASSES, s->ooff + j);
                double dev = zmaelem(s->supprof, p, j) - mass;
                dist += ratio(dev * dev, mass);
            }
        }
        for (int k = 0; k < m; ++k) {
            double v = zmaelem(s->suppat, p, k);
            double cos2 = ratio(v * v, dist);
            zmaeset(s->suppat, p, k, cos2);
            quality += cos2;
        }
        zmaeset(SSUMMARYS, p, 0, quality);
    }
    zmaclea(0);
}

/* BEST: per dimension the points that together reach COM.mininert of its
** inertia, marked with their best dimension, which the last column holds.
** Returns whether a tie was met. */
static int best_dimensions(const SIDE *s, int m)
{
    COM *c = dmap_com();
    double tol = c->fuzz;
    int tie = 0;

    zmasort(TEMP1, PARTIAL);
    zmareps(BEST, 0.0, 0, s->npts, 0, m + 1, 'r');
    zmakeyl('f', 3, BEST, PARTIAL, TEMP1);
    for (int i = 0; i < s->npts; ++i) {
        int best = 0;
        for (int k = 1; k < m; ++k)
            if (zmaelem(PARTIAL, i, k) > zmaelem(PARTIAL, i, best))
                best = k;
        for (int k = 0; k < m; ++k)
            if (k != best &&
                fabs(zmaelem(PARTIAL, i, k) - zmaelem(PARTIAL, i, best)) <= tol)
                tie = 1;
        zmaeset(BEST, i, m, best + 1);
    }
    for (int k = 0; k < m; ++k) {
        double sum = 0.0;
        int pos = s->npts - 1;
        double last = 0.0;
        while (pos >= 0) {
            int i = (int)zmaelem(TEMP1, pos, k);
            last = zmaelem(PARTIAL, i, k);
            sum += last;
            zmaeset(BEST, i, k, zmaelem(BEST, i, m));
            --pos;
            if (sum >= c->mininert)
                break;
        }
        if (sum >= c->mininert && pos >= 0) {
            int next = (int)zmaelem(TEMP1, pos, k);
            if (fabs(zmaelem(PARTIAL, next, k) - last) <= tol)
                tie = 1;
        }
    }
    zmaclea(0);
    zmakey(TEMP1, 'r');
    return tie;
}

/* All statistics of one side. */
static void side_stats(const SIDE *s, double inertia)
{
    COM *c = dmap_com();
    int m = c->ndimens;

    active_stats(s, m, inertia);
    if (s->nsup > 0)
        supplementary_stats(s, m);
    if (c->outcfile || c->best) {
        if (best_dimensions(s, m)) {
            host_message(MSG_OWN, s->tiemsg);
            dmap_warn();
        }
    }
}

void dmapo9(double inertia)
{
    COM *c = dmap_com();
    SIDE s = {VECLEFT, c->nrows, 0, c->nrows, c->ncols, c->nsuprows, SROWS, SRPATTERN, 0, 62};

    DMAP_ENTER();
    side_stats(&s, inertia);
    dmap_show(SUMMARYS, "SUMMARYS in dmapo9", 0);
    dmap_show(PARTIAL, "PARTIAL in dmapo9", 0);
    dmap_show(PATTERN, "PATTERN in dmapo9", 0);
    dmap_show(BEST, "BEST in dmapo9", 0);
    DMAP_RETURN();
}

void dmapo12(double inertia)
{
    COM *c = dmap_com();
    SIDE s = {VECRIGHT, c->ncols, c->nrows, 0, c->nrows, c->nsupcols, SCOLS, SCPATTERN,
              c->mca, 63};

    DMAP_ENTER();
    side_stats(&s, inertia);
    dmap_show(SUMMARYS, "SUMMARYS in dmapo12", 0);
    dmap_show(PARTIAL, "PARTIAL in dmapo12", 0);
    dmap_show(PATTERN, "PATTERN in dmapo12", 0);
    dmap_show(BEST, "BEST in dmapo12", 0);
    DMAP_RETURN();
}
