#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and fuzzs each for a bounded time:
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
# Starts from the saved corpus in fuzz/corpus/<target>; new inputs go to a
# scratch directory, so the repository's corpus changes only by hand. A
# crash, hang, leak or sanitizer report fails the run and leaves the input
# that caused it in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(program csv schema values datasets cli)
bash scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDUALMAP_FUZZ=ON -DDUALMAP_SANITIZE=ON -DDUALMAP_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target $(printf 'fuzz_%s ' "${targets[@]}")
mkdir -p build-fuzz/artifacts
for t in "${targets[@]}"; do
    work="build-fuzz/corpus-$t"
    mkdir -p "$work"
    echo "fuzzing $t for ${seconds}s"
    build-fuzz/fuzz/fuzz_"$t" "$work" "fuzz/corpus/$t" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
        -artifact_prefix=build-fuzz/artifacts/"$t"- 2>"build-fuzz/fuzz-$t.log" || {
        tail -60 "build-fuzz/fuzz-$t.log"
        echo "fuzz target $t failed; the input is in build-fuzz/artifacts/" >&2
        exit 1
    }
    grep -E 'stat::number_of_executed_units|cov:' "build-fuzz/fuzz-$t.log" | tail -2
done
