# Reference values for the validation suite (test_validation), computed with
# independent correspondence analysis packages.
#
# Rerun from the repository root:
#     Rscript tests/validation/make_references.R
# It rewrites tests/validation/data/*.csv (the data sets the tests feed to
# dualmap) and tests/validation/reference/*.csv (the expected values). The C++
# test only reads these files, so R is needed only to regenerate them.
#
# Produced with R 4.2.2, ca 0.71.1, FactoMineR 2.7 (Debian packages
# r-cran-ca and r-cran-factominer).
#
# Reference files are in long form, one value per line:
#     key,label,dim,value
# key names a quantity ("sv", "row.DAD", ...), label the row or column it
# belongs to (empty for per-dimension quantities), dim the dimension (from 1)
# and value the number with 17 significant digits.

suppressPackageStartupMessages({
    library(ca)
    library(FactoMineR)
})

data_dir <- file.path("tests", "validation", "data")
ref_dir <- file.path("tests", "validation", "reference")
if (!dir.exists(file.path("tests", "validation")))
    stop("run this script from the repository root")
dir.create(data_dir, showWarnings = FALSE)
dir.create(ref_dir, showWarnings = FALSE)

num <- function(x) sprintf("%.17g", x)

# A reference table under construction: a list of lines.
new_ref <- function() new.env()
add <- function(ref, key, x, labels = NULL) {
    x <- as.matrix(x)
    if (is.null(labels))
        labels <- if (nrow(x) == 1 || is.null(rownames(x))) rep("", nrow(x)) else rownames(x)
    lines <- character(0)
    for (k in seq_len(ncol(x)))
        for (i in seq_len(nrow(x)))
            lines <- c(lines, paste(key, labels[i], k, num(x[i, k]), sep = ","))
    ref$lines <- c(ref$lines, lines)
}
add_values <- function(ref, key, v) add(ref, key, matrix(v, nrow = 1))
write_ref <- function(ref, name) {
    con <- file(file.path(ref_dir, name), "w")
    writeLines(c("key,label,dim,value", ref$lines), con)
    close(con)
}
write_data <- function(df, name) {
    write.csv(df, file.path(data_dir, name), row.names = FALSE, quote = FALSE, na = "")
}

# The six scalings of one side from ca's standard coordinates (rowcoord or
# colcoord, Phi), masses (rowmass or colmass, r) and singular values (sv,
# sigma), named by dualmap's ROW= codes (the COLUMN= codes DBD, DB, BD, B,
# DBD1/2, DBID1/2 likewise):
#   DAD     Phi D_sigma               principal coordinates
#   DA      Phi                       standard coordinates
#   AD      D_r Phi D_sigma           masses times principal
#   A       D_r Phi                   masses times standard
#   DAD1/2  Phi D_sigma^(1/2)
#   DAID1/2 Phi (I + D_sigma)^(1/2)
scalings <- function(std, mass, sv) {
    d <- function(v) diag(v, nrow = length(v))
    list(P = std %*% d(sv),
         S = std,
         MP = (mass * std) %*% d(sv),
         M = mass * std,
         H = std %*% d(sqrt(sv)),
         I = std %*% d(sqrt(1 + sv)))
}

# ---------------------------------------------------------------------------
# Greenacre's smoking data (ca::smoke, 5 x 4), with the national average of
# smoking habits as a supplementary row (Greenacre, Correspondence Analysis in
# Practice; also examples/smoking.csv) and the smokers of any kind (light +
# medium + heavy) as a supplementary column: ca::ca(suprow = 6, supcol = 5).
# ---------------------------------------------------------------------------
data(smoke)
national <- c(none = 42, light = 29, medium = 20, heavy = 9)
smoke_sup <- rbind(smoke, national)
rownames(smoke_sup)[6] <- "NA"
smoke_sup$smokers <- smoke_sup$light + smoke_sup$medium + smoke_sup$heavy
write_data(data.frame(staff = rownames(smoke_sup), smoke_sup,
                      weight = c(rep(1, 5), -1)), "smoke.csv")

# one row per case, and one record per cell with its count
cases <- data.frame(staff = rep(rep(rownames(smoke), 4), as.vector(as.matrix(smoke))),
                    smoking = rep(rep(colnames(smoke), each = 5), as.vector(as.matrix(smoke))))
write_data(cases, "smoke_cases.csv")
cells <- data.frame(staff = rep(rownames(smoke), 4), smoking = rep(colnames(smoke), each = 5),
                    count = as.vector(as.matrix(smoke)))
write_data(cells, "smoke_freq.csv")

sm <- ca(smoke_sup, suprow = 6, supcol = 5)
act <- 1:5
sv <- sm$sv
ref <- new_ref()
add_values(ref, "sv", sv)
add_values(ref, "inertia", sv^2)
add_values(ref, "percent", 100 * sv^2 / sum(sv^2))
add_values(ref, "total", sum(sv^2))
rows <- scalings(sm$rowcoord[act, ], sm$rowmass[act], sv)
cols <- scalings(sm$colcoord[1:4, ], sm$colmass[1:4], sv)
row_codes <- c(P = "DAD", S = "DA", MP = "AD", M = "A", H = "DAD1/2", I = "DAID1/2")
col_codes <- c(P = "DBD", S = "DB", MP = "BD", M = "B", H = "DBD1/2", I = "DBID1/2")
for (s in names(row_codes)) {
    add(ref, paste0("row.", row_codes[[s]]), rows[[s]], sm$rownames[act])
    add(ref, paste0("col.", col_codes[[s]]), cols[[s]], sm$colnames[1:4])
}
# The supplementary points in each scaling. ca gives their standard
# coordinates (principal / sigma); their principal coordinates f are
# rowcoord * sv (colcoord * sv). In place of a mass the scalings use the
# point's own total t over the active grand total n (for the smokers' column
# the total over the active rows).
sup_scalings <- function(f, t_over_n) {
    list(P = f, S = f %*% diag(1 / sv), MP = t_over_n * f, M = t_over_n * f %*% diag(1 / sv),
         H = f %*% diag(1 / sqrt(sv)), I = f %*% diag(sqrt(1 + sv) / sv))
}
n <- sum(smoke)
suprow <- sup_scalings(sm$rowcoord[6, , drop = FALSE] %*% diag(sv), sum(national) / n)
supcol <- sup_scalings(sm$colcoord[5, , drop = FALSE] %*% diag(sv),
                       sum(smoke_sup$smokers[1:5]) / n)
for (s in names(row_codes)) {
    add(ref, paste0("suprow.", row_codes[[s]]), suprow[[s]], "NA")
    add(ref, paste0("supcol.", col_codes[[s]]), supcol[[s]], "smokers")
}
write_ref(ref, "smoke.csv")

# The same cases with every seventh smoking class missing (empty): with
# MISSING the missing value is a category of its own, which is what R's
# table() does with an empty level "". ca::ca on that 5 x 5 table.
gaps <- cases
gaps$smoking[seq(7, nrow(gaps), by = 7)] <- ""
write_data(gaps, "smoke_missing.csv")
gm <- ca(unclass(table(gaps$staff, gaps$smoking)))
ref <- new_ref()
add_values(ref, "sv", gm$sv)
add_values(ref, "inertia", gm$sv^2)
add_values(ref, "percent", 100 * gm$sv^2 / sum(gm$sv^2))
add_values(ref, "total", sum(gm$sv^2))
add(ref, "row.DAD", gm$rowcoord %*% diag(gm$sv), gm$rownames)
add(ref, "col.DBD", gm$colcoord %*% diag(gm$sv), gm$colnames)
write_ref(ref, "smoke_missing.csv")

# ---------------------------------------------------------------------------
# FactoMineR's children data (18 x 8): rows 15-18 and columns 6-8
# supplementary, FactoMineR::CA(children, row.sup = 15:18, col.sup = 6:8).
# The cells where a supplementary row meets a supplementary column are
# missing in the package's data; they enter neither analysis, and the data
# set given to dualmap holds 0 there.
# ---------------------------------------------------------------------------
data(children)
ch <- children
ch[is.na(ch)] <- 0
write_data(data.frame(word = rownames(ch), ch, weight = c(rep(1, 14), rep(-1, 4))),
           "children.csv")
fm <- CA(children, row.sup = 15:18, col.sup = 6:8, ncp = 4, graph = FALSE)
ref <- new_ref()
add_values(ref, "inertia", fm$eig[, 1])
add_values(ref, "sv", sqrt(fm$eig[, 1]))
add_values(ref, "percent", fm$eig[, 2])
add(ref, "row.DAD", fm$row$coord)
add(ref, "col.DBD", fm$col$coord)
add(ref, "suprow.DAD", fm$row.sup$coord)
add(ref, "supcol.DBD", fm$col.sup$coord)
# Point statistics over the first two axes: masses, shares of the total
# inertia, contributions (FactoMineR's contrib is in percent), squared
# cosines and their sums (qualities); for the supplementary points the
# squared cosines and qualities.
stats <- function(side, pts, sup, mass) {
    add(ref, paste0(side, ".mass"), matrix(mass, dimnames = list(rownames(pts$coord), NULL)))
    add(ref, paste0(side, ".inertia"), pts$inertia / sum(pts$inertia), rownames(pts$coord))
    add(ref, paste0(side, ".contr"), pts$contrib[, 1:2] / 100)
    add(ref, paste0(side, ".sqcos"), pts$cos2[, 1:2])
    add(ref, paste0(side, ".quality"), rowSums(pts$cos2[, 1:2]), rownames(pts$coord))
    add(ref, paste0("sup", side, ".sqcos"), sup$cos2[, 1:2])
    add(ref, paste0("sup", side, ".quality"), rowSums(sup$cos2[, 1:2]), rownames(sup$coord))
}
stats("row", fm$row, fm$row.sup, fm$call$marge.row)
stats("col", fm$col, fm$col.sup, fm$call$marge.col)
write_ref(ref, "children.csv")

# ---------------------------------------------------------------------------
# ca::wg93 (871 respondents, questions A-D with 5 levels each; sex, age and
# edu as further variables). Written sorted by sex (stable), so the file
# also serves as BY-group input; the order of the cases matters to no other
# analysis here.
# ---------------------------------------------------------------------------
data(wg93)
wg <- wg93[order(as.integer(wg93$sex)), ]
wgn <- as.data.frame(lapply(wg, function(v) as.integer(as.character(v))))
write_data(wgn, "wg93.csv")

Q <- 4
mi <- mjca(wg93[, 1:4], lambda = "indicator")
mb <- mjca(wg93[, 1:4], lambda = "Burt")
ma <- mjca(wg93[, 1:4], lambda = "adjusted")
ms <- mjca(wg93, supcol = 5:7, lambda = "indicator")
ref <- new_ref()
# Principal inertias of the indicator coding, lambda_k = mi$sv^2; those of
# the Burt table are their squares (mb$sv^2 = mi$sv^4).
add_values(ref, "indicator.inertia", mi$sv^2)
add_values(ref, "indicator.sv", mi$sv)
add_values(ref, "indicator.percent", 100 * mi$sv^2 / sum(mi$sv^2))
add_values(ref, "indicator.total", sum(mi$sv^2))
add_values(ref, "burt.inertia", mb$sv^2)
# Column principal coordinates. The map of the multiple analysis is that of
# the indicator coding: standard coordinates times sqrt(lambda_k)
# (mi$colpcoord). mjca's Burt map (mb$colpcoord) has the same standard
# coordinates times lambda_k instead.
labs <- mb$levelnames
stopifnot(isTRUE(all.equal(mb$colpcoord[, 1:2], mi$colpcoord[, 1:2] %*% diag(mi$sv[1:2]))))
add(ref, "col.indicator", mi$colpcoord[, 1:2], labs)
add(ref, "col.burt", mb$colpcoord[, 1:2], labs)
add(ref, "col.standard", mb$colcoord[, 1:2], labs)
# Adjusted inertias (Greenacre): (Q/(Q-1))^2 (lambda_k - 1/Q)^2 for the
# dimensions with lambda_k > 1/Q; percents of Greenacre's total inertia
# (ma$inertia.e), and after Benzecri percents of their own sum.
adj <- ma$sv^2
add_values(ref, "adj.inertia", adj)
add_values(ref, "adj.greenacre.percent", 100 * ma$inertia.e)
add_values(ref, "adj.benzecri.percent", 100 * adj / sum(adj))
add_values(ref, "adj.greenacre.total", ma$inertia.t)
add_values(ref, "adj.sum", sum(adj))
add_values(ref, "adj.greenacre.explained", 100 * sum(adj) / ma$inertia.t)
add_values(ref, "adj.benzecri.explained", 100)
add_values(ref, "adj.lambda", mi$sv[mi$sv^2 > 1 / Q]^2)
# Supplementary variables sex, age and edu. In the indicator coding a
# supplementary category's principal coordinate is the mean of the standard
# coordinates of the respondents in it (mi$rowcoord), on the scale of the
# active categories above. mjca(supcol =) gives these points on the scale of
# the Burt map instead (the mean times sqrt(lambda_k), checked here): both
# are stored.
sup_means <- do.call(rbind, lapply(5:7, function(v)
    as.matrix(aggregate(mi$rowcoord[, 1:2], by = list(wg93[[v]]), FUN = mean)[, -1])))
sup_labs <- unlist(lapply(5:7, function(v) paste0(names(wg93)[v], ":", levels(wg93[[v]]))))
sup <- (length(labs) + 1):nrow(ms$colpcoord)
stopifnot(identical(ms$levelnames[sup], sup_labs))
stopifnot(isTRUE(all.equal(unname(ms$colpcoord[sup, 1:2]),
                           unname(sup_means %*% diag(mi$sv[1:2])))))
add(ref, "supcol.indicator", sup_means, sup_labs)
add(ref, "supcol.mjca", ms$colpcoord[sup, 1:2], sup_labs)
write_ref(ref, "wg93_mca.csv")

# The same four questions as a Burt table (mjca's Burt matrix), one record
# per category with the category's name.
burt <- mb$Burt
names_ok <- sub(":", "", colnames(burt), fixed = TRUE)
bd <- as.data.frame(burt)
colnames(bd) <- names_ok
write_data(data.frame(category = names_ok, bd), "wg93_burt.csv")

# The Burt table of all seven variables (the indicator matrix's
# crossproduct), where sex, age and edu are to be supplementary.
Z7 <- do.call(cbind, lapply(wg93, function(v) 1 * outer(v, levels(v), "==")))
colnames(Z7) <- unlist(lapply(names(wg93), function(n) paste0(n, levels(wg93[[n]]))))
burt7 <- crossprod(Z7)
stopifnot(isTRUE(all.equal(unname(burt7[1:20, 1:20]), unname(burt))))
write_data(data.frame(category = colnames(burt7), burt7), "wg93_burt7.csv")

# The indicator table analysed as a contingency table: ca::ca on the
# 871 x 20 indicator matrix, checked against mjca(lambda = "indicator").
# Its rows are the respondents in the order of the data set written above,
# labelled by their position.
Z <- do.call(cbind, lapply(wg[, 1:4], function(v) 1 * outer(v, levels(v), "==")))
colnames(Z) <- labs
ci <- ca(Z)
stopifnot(isTRUE(all.equal(ci$sv[1:16], mi$sv[1:16])))
ref <- new_ref()
nd <- 16
add_values(ref, "sv", ci$sv[1:nd])
add_values(ref, "inertia", ci$sv[1:nd]^2)
add_values(ref, "percent", 100 * ci$sv[1:nd]^2 / sum(ci$sv^2))
add(ref, "col.DBD", ci$colcoord[, 1:2] %*% diag(ci$sv[1:2]), labs)
add(ref, "row.DAD", ci$rowcoord[, 1:2] %*% diag(ci$sv[1:2]), as.character(seq_len(nrow(Z))))
write_ref(ref, "wg93_binary.csv")

# ---------------------------------------------------------------------------
# Stacked and crossed row variables against sex (wg93).
# Stacked: ca::ca(rbind(table(A, sex), table(B, sex))).
# Crossed: ca::ca on the table of the A x B combinations against sex, the
# combinations that never occur dropped.
# ---------------------------------------------------------------------------
simple_ref <- function(tab, name, row_labels, col_labels) {
    r <- ca(tab)
    ref <- new_ref()
    add_values(ref, "sv", r$sv)
    add_values(ref, "inertia", r$sv^2)
    add_values(ref, "percent", 100 * r$sv^2 / sum(r$sv^2))
    nd <- length(r$sv)
    add(ref, "row.DAD", r$rowcoord[, 1:nd, drop = FALSE] %*% diag(r$sv, nrow = nd), row_labels)
    add(ref, "col.DBD", r$colcoord[, 1:nd, drop = FALSE] %*% diag(r$sv, nrow = nd), col_labels)
    write_ref(ref, name)
}
ta <- table(wg93$A, wg93$sex)
tb <- table(wg93$B, wg93$sex)
simple_ref(rbind(ta, tb), "wg93_stacked.csv",
           c(paste0("A:", rownames(ta)), paste0("B:", rownames(tb))), paste0("sex:", colnames(ta)))
tab <- table(interaction(wg93$A, wg93$B, sep = "*", lex.order = TRUE), wg93$sex)
tab <- tab[rowSums(tab) > 0, ]
simple_ref(tab, "wg93_crossed.csv", rownames(tab), paste0("sex:", colnames(tab)))

# ---------------------------------------------------------------------------
# BY groups: A against B within each sex, each group its own ca::ca.
# ---------------------------------------------------------------------------
ref <- new_ref()
for (g in levels(wg93$sex)) {
    w <- wg93[wg93$sex == g, ]
    r <- ca(table(w$A, w$B))
    add_values(ref, paste0("g", g, ".sv"), r$sv)
    add_values(ref, paste0("g", g, ".inertia"), r$sv^2)
    add(ref, paste0("g", g, ".row.DAD"), r$rowcoord[, 1:2] %*% diag(r$sv[1:2]),
        paste0("A:", r$rownames))
    add(ref, paste0("g", g, ".col.DBD"), r$colcoord[, 1:2] %*% diag(r$sv[1:2]),
        paste0("B:", r$colnames))
}
write_ref(ref, "wg93_by.csv")
