#!/usr/bin/env bash
# Whole-process benchmarks: wall time and peak memory (/usr/bin/time -v) of
# dualmap and, side by side in the same run, of the R packages users would
# pick instead (when Rscript and the package are installed).
#
#   bench/run.sh [--quick] [--no-r] [--only NAME]
#
# --quick uses the small sizes only; --no-r measures dualmap alone; --only
# runs one benchmark (mca100k, mca1m, mca10m, mcawide, pair1m, freq1000,
# freq3000, by1m, floors).
# The data come from bench/tools/generate_data.cpp (deterministic) and are
# kept in $BENCH_DATA (default /tmp/dualmap-bench) between runs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD:-$root/build-bench}"
data="${BENCH_DATA:-/tmp/dualmap-bench}"
quick=0 use_r=1 only=""
while [ $# -gt 0 ]; do
    case "$1" in
    --quick) quick=1 ;;
    --no-r) use_r=0 ;;
    --only) only="$2"; shift ;;
    *) echo "usage: bench/run.sh [--quick] [--no-r] [--only NAME]" >&2; exit 2 ;;
    esac
    shift
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDUALMAP_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target dualmap generate_data count_levels >/dev/null
dualmap="$build/dualmap"
gen="$build/bench/generate_data"
count_levels="$build/bench/count_levels"
mkdir -p "$data"
command -v Rscript >/dev/null || use_r=0

results="$data/results.txt"
: >"$results"

# measure BENCH TOOL COMMAND...: runs the command once, records seconds and
# peak resident MB (or "failed").
measure() {
    local bench="$1" tool="$2"
    shift 2
    local out="$data/time.out" log="$data/$bench-$tool.log"
    if /usr/bin/time -f "%e %M" -o "$out" "$@" >"$log" 2>&1; then
        read -r secs kb <"$out"
        printf '%-10s %-26s %9.2f %9.1f\n' "$bench" "$tool" "$secs" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" |
            tee -a "$results"
    else
        printf '%-10s %-26s %9s %9s  (see %s)\n' "$bench" "$tool" failed - "$log" | tee -a "$results"
    fi
}

# has_r PACKAGE: whether R can load the package.
has_r() { [ "$use_r" = 1 ] && Rscript -e "suppressMessages(library($1))" >/dev/null 2>&1; }

# r_run BENCH TOOL PACKAGE EXPRESSION: times Rscript reading the CSV into df
# (factors) and evaluating the expression.
r_run() {
    local bench="$1" tool="$2" pkg="$3" expr="$4" csv="$data/$1.csv"
    has_r "$pkg" || return 0
    measure "$bench" "$tool" Rscript -e "suppressMessages(library($pkg)); df <- read.csv('$csv', stringsAsFactors = TRUE); invisible($expr)"
}

# dm BENCH TOOL ARGS...: times dualmap; its listing goes to BENCH-TOOL.lst.
dm() {
    local bench="$1" tool="$2"
    shift 2
    measure "$bench" "$tool" "$dualmap" --work "$data" --listing "$data/$bench-$tool.lst" --noplots "$@"
}

want() { [ -z "$only" ] || [ "$only" = "$1" ]; }

make_data() {
    [ -s "$data/$1.csv" ] || "$gen" "${@:2}" "$data/$1.csv"
}

# Peak in MB of the last result line of bench/tool.
peak_of() { awk -v b="$1" -v t="$2" '$1 == b && $2 == t { print int($4) }' "$results" | tail -1; }

mca_bench() {
    local name="$1" cases="$2"
    make_data "$name" mca "$cases"
    local step="proc dualmap data=$name mca; tables v0-v9; run;"
    dm "$name" dualmap -e "$step"
    local peak
    peak="$(peak_of "$name" dualmap)"
    if [ -n "$peak" ] && [ "$peak" -gt 16 ]; then
        local capped="dualmap-memsize$((peak / 4))M"
        dm "$name" "$capped" --memsize "$((peak / 4))M" -e "$step"
        if cmp -s "$data/$name-dualmap.lst" "$data/$name-$capped.lst"; then
            echo "$name: the listing with --memsize $((peak / 4))M is identical to the one in memory"
        else
            echo "$name: the listing with --memsize $((peak / 4))M DIFFERS from the one in memory"
        fi
    fi
    r_run "$name" ca::mjca ca 'mjca(df, lambda = "adjusted")'
    r_run "$name" FactoMineR::MCA FactoMineR 'MCA(df, graph = FALSE)'
    r_run "$name" ade4::dudi.acm ade4 'dudi.acm(df, scannf = FALSE, nf = 2)'
}

# 10,000,000 cases: dualmap alone (every peer needs more than 40 GB), in
# memory and with the store capped at 128M, whose listing must not differ.
mca10m_bench() {
    make_data mca10m mca 10000000
    local step="proc dualmap data=mca10m mca; tables v0-v9; run;"
    dm mca10m dualmap -e "$step"
    dm mca10m dualmap-memsize128M --memsize 128M -e "$step"
    if cmp -s "$data/mca10m-dualmap.lst" "$data/mca10m-dualmap-memsize128M.lst"; then
        echo "mca10m: the listing with --memsize 128M is identical to the one in memory"
    else
        echo "mca10m: the listing with --memsize 128M DIFFERS from the one in memory"
    fi
}

# 100,000 cases of 100 variables of 2 to 8 levels (495 categories).
mcawide_bench() {
    make_data mcawide wide 100000
    dm mcawide dualmap -e "proc dualmap data=mcawide mca; tables w0-w99; run;"
    r_run mcawide ca::mjca ca 'mjca(df, lambda = "adjusted")'
    r_run mcawide FactoMineR::MCA FactoMineR 'MCA(df, graph = FALSE)'
}

pair_bench() {
    make_data pair1m pair 1000000
    dm pair1m dualmap -e "proc dualmap data=pair1m; tables r, c; run;"
    r_run pair1m 'table+ca::ca' ca 'ca(table(df$r, df$c))'
    r_run pair1m 'table+FactoMineR::CA' FactoMineR 'CA(as.data.frame.matrix(table(df$r, df$c)), graph = FALSE)'
}

freq_bench() {
    local name="$1" rows="$2" cols="$3"
    make_data "$name" freq "$rows" "$cols"
    dm "$name" dualmap -e "proc dualmap data=$name; var c1-c$cols; id id; run;"
    r_run "$name" ca::ca ca 'ca(df[, -1])'
    r_run "$name" FactoMineR::CA FactoMineR 'CA(df[, -1], graph = FALSE)'
}

# BY groups of 1,000,000 records in random order of the BY variable, which
# the reader sorts, beside the same records stored sorted.
by_bench() {
    make_data byshuf1m by 1000000
    make_data bysort1m by-sorted 1000000
    dm by1m dualmap -e "proc dualmap data=byshuf1m; tables r, c; by g; run;"
    dm by1m dualmap-sorted -e "proc dualmap data=bysort1m; tables r, c; by g; run;"
    if cmp -s "$data/by1m-dualmap.lst" "$data/by1m-dualmap-sorted.lst"; then
        echo "by1m: the listing of the shuffled records is identical to the one of the sorted records"
    else
        echo "by1m: the listing of the shuffled records DIFFERS from the one of the sorted records"
    fi
    if has_r ca; then
        measure by1m 'split+ca::ca' Rscript -e "suppressMessages(library(ca)); df <- read.csv('$data/byshuf1m.csv', stringsAsFactors = TRUE); invisible(lapply(split(df, df\$g), function(d) ca(table(d\$r, d\$c))))"
    fi
}

floors() {
    local f
    for f in mca1m freq3000; do
        [ -s "$data/$f.csv" ] && measure floors "read-bytes-$f" cat "$data/$f.csv"
    done
    # reading the file and counting each variable's levels: what any
    # multiple analysis of it must at least do
    for f in mca1m mca10m mcawide; do
        [ -s "$data/$f.csv" ] && measure floors "count-levels-$f" "$count_levels" "$data/$f.csv"
    done
    if [ "$use_r" = 1 ]; then
        measure floors 'lapack-dsyevd-2000' Rscript -e 'set.seed(1); a <- crossprod(matrix(rnorm(4e6), 2000)); invisible(eigen(a, symmetric = TRUE))'
    fi
}

printf '%-10s %-26s %9s %9s\n' benchmark tool seconds peak_MB
want mca100k && mca_bench mca100k 100000
if [ "$quick" = 0 ]; then
    want mca1m && mca_bench mca1m 1000000
    want mca10m && mca10m_bench
    want mcawide && mcawide_bench
    want pair1m && pair_bench
    want freq1000 && freq_bench freq1000 1000 800
    want freq3000 && freq_bench freq3000 3000 2000
    want by1m && by_bench
    want floors && floors
else
    want freq1000 && freq_bench freq1000 1000 800
fi

# Ratios: each peer's time and peak over dualmap's in-memory run.
echo
printf '%-10s %-26s %12s %12s\n' benchmark peer time_ratio memory_ratio
awk '$3 != "failed" { key = $1; if ($2 == "dualmap") { t[key] = $3; m[key] = $4 } else { peer[NR] = $0 } }
     END { for (i in peer) { split(peer[i], f, " "); if (f[1] in t && f[2] !~ /^dualmap/)
             printf "%-10s %-26s %12.1f %12.1f\n", f[1], f[2], f[3] / t[f[1]], f[4] / m[f[1]] } }' "$results" | sort
