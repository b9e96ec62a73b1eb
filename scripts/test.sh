#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, the results tests
# with the reference BLAS, the same tests again with the matrix store
# spilling at every chance, the build under
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target
# for a bounded time ($DUALMAP_FUZZ_SECONDS, default 30; 0 skips it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# install-deps.sh provides Chromium, a PostgreSQL server and rsvg-convert, so no test may
# skip for want of them here; warnings are errors on this known compiler.
export DUALMAP_REQUIRE_ALL=1
bash scripts/build.sh build -DDUALMAP_WERROR=ON
(cd build && ctest --output-on-failure -j "$(nproc)")
# Reference-BLAS pass: the results again with Debian's reference BLAS in
# place of OpenBLAS, so no assertion rests on the last bit of one BLAS build.
reference_blas="/usr/lib/$(gcc -print-multiarch)/blas/libblas.so.3"
LD_PRELOAD="$reference_blas" build/tests/test_results
# Stress pass: a store limit of one double makes every matrix spill.
(cd build && DUALMAP_DEBUG_WORDS="zmalimit=2" ctest --output-on-failure -j "$(nproc)")
bash scripts/build.sh build-asan -DDUALMAP_SANITIZE=ON -DDUALMAP_WERROR=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$(nproc)")
fuzz_seconds="${DUALMAP_FUZZ_SECONDS:-30}"
if [ "$fuzz_seconds" -gt 0 ]; then
    bash scripts/fuzz.sh "$fuzz_seconds"
fi
