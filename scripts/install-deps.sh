#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking
# dualmap need. Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config     # compiler and build
  libopenblas-dev liblapack-dev        # BLAS level-1 routines; LAPACK for solver cross-checks in tests
  libblas3                             # reference BLAS: one test pass runs on it (scripts/test.sh)
  libsqlite3-dev                       # SQLite data libraries
  nlohmann-json3-dev                   # data set schemas (NAME.schema.json)
  libcli11-dev                         # command-line parsing of the dualmap command
  libgtest-dev libgmock-dev            # unit and integration tests
  libbenchmark-dev                     # benchmarks in bench/
  time                                 # /usr/bin/time -v for peak memory in benchmarks
  chromium                             # headless browser test of the HTML report
  clang                                # libFuzzer targets in fuzz/
  libpq-dev                            # PostgreSQL libraries (libpq)
  postgresql                           # tests only: a real local server for the PostgreSQL libraries
  librsvg2-bin                         # rsvg-convert: plot files as PNG (--plot-format), and its tests
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${missing[@]}"
fi
