/*
** Results output: the table builders that hand printed tables to the
** host's output manager (COM.outmgr). The analysis steps and the results
** driver describe each table by matrix numbers, a title number of the
** host's text catalogue and a name; the host formats and places it.
** Every builder does nothing when printing is off (no output manager).
*/
#ifndef DUALMAP_OUTPUT_H
#define DUALMAP_OUTPUT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Matrix numbers the configuration plot's data uses (see dmappmd). */
#define DMAP_PLOT_VALUES  45   /* coordinates of every point */
#define DMAP_PLOT_LABELS  46   /* one label per point */
#define DMAP_PLOT_CLASSES 47   /* one 8-character class text per point */
#define DMAP_PLOT_PERCENT 48   /* percent of inertia per dimension */
/* One variable name per point when a side is named: the catalogue's spare
** label matrix (SUMMLAB), which nothing else fills. */
#define DMAP_PLOT_NAMES   19

/* A labelled matrix table (with its percent version, as COM.perfreq asks)
** in a group of its own. m: the matrix; rowlab, collab: label matrices or
** ZMA_NOARG; factor: multiplies m into percents; title: title number (the
** percent table takes title + 100); margin 'm' adds row and column totals
** labelled "Sum" (or the host's text), 'f' none; format 'q' (integers when
** all values are integral), 'f' or 'b'; name: NUL-terminated table name
** (the percent table's name gets "Pct" appended). Returns 0, or the
** largest code of the store calls. */
int dmappm(int m, int rowlab, int collab, double factor, int title, char margin, char format,
           const char *name);

/* One labelled matrix table: m with its label matrices, the matrices naming
** each label's variable (0: none; see dmap_label_names; they may have fewer
** rows than the labels, as a margin's "Sum" label has no variable), format
** code as for dmappm, the name and the title number. Returns 0 (a nonzero
** answer of the host is reported through host_report_status). */
int dmappm2(int m, int rowlab, int collab, int rownames, int colnames, char format, const char *name,
            int title);

/* The offset at which a margin label of length len is written among the
** labels of label matrix lab: right-aligned under the labels' last
** non-blank column, but not right of the smallest leading blank count. */
int dmappml(int lab, int len);

/* Point tables built row by row: a label column and
**   dmappmq: "Quality", "Mass", "Inertia" (3 values per row);
**   dmappms: "Quality" (the first value of each row);
**   dmappmd: one column per dimension (Dim1, Dim2, ...); for the plot data
**            (values DMAP_PLOT_VALUES) also "Group" and "Index";
**   dmappmb: one column per dimension and "Best" (the last value).
** values, labels: matrix numbers; title: title number; name, path: text
** objects of the table name and its template path. Returns 0, or 1 when a
** matrix could not be brought into memory. */
int dmappmq(int values, int labels, int title, void *name, void *path);
int dmappms(int values, int labels, int title, void *name, void *path);
int dmappmd(int values, int labels, int title, void *name, void *path);
int dmappmb(int values, int labels, int title, void *name, void *path);

/* The receiver of the inertia tables (dmap_intab_hook): request 435 and,
** when COM.printinert is set, the table "Inertias"; the adjusted-inertia
** tables "AdjInGreenacre" and "AdjInBenzecri"; the table "DF" framed by
** requests 451. Missing cells go to the host as they are. Returns 0. */
struct DMAPINTAB;
int dmap_inertia_table(const struct DMAPINTAB *table);

/* The configuration plot of the BY group: the table "Plot" of every row
** and column point (matrices DMAP_PLOT_*) and, in the group
** "Configuration", one graph request per pair of the first COM.ndimens
** dimensions. Returns 0, or the largest code of the store calls. */
int dmap_plot(void);

/* MinLabWidth and MaxLabWidth of labels width bytes wide. */
int dmap_min_label_width(int width);
int dmap_max_label_width(int width);

/* ---- output data sets (output_sets.cpp) --------------------------------- */

/* OUTC= observations of type (8 characters), one per row of the coordinate
** matrix coor, in label order: the label of lab (and with SOURCE the
** variable name of names) and the point's quality, mass and inertia
** (stats), coordinates, contributions (contr), squared cosines (sqcos) and
** best dimensions (best). contr and best may be ZMA_NOARG: those numbers
** stay missing. Nothing without an OUTC= data set. A write the host
** refuses ends the step through the host. */
void dmapoc(const char *type, int lab, int names, int stats, int coor, int contr, int sqcos,
            int best);

/* OUTF= observations of type (9 characters), one per cell of value, row by
** row: the row and column labels (and with SOURCE their variable names),
** Count = the cell, Percent = the cell times factor. Nothing without an
** OUTF= data set. */
void dmapot(int value, int rowlab, int collab, int rownames, int colnames, double factor,
            const char *type);

/* The OUTC= observation of the inertias (Inertia = inertia, the total;
** Contr1..k = the first k principal inertias) and, unless NOROW=DATA
** turned them off, those of the active and supplementary rows. */
void dmapo11(double inertia);

/* The OUTC= observations of the active and supplementary columns. */
void dmapo14(void);

#ifdef __cplusplus
}
#endif

#endif
