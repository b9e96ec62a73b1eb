#!/usr/bin/env bash
# Sets up, builds and runs the bundled example analysis.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
cd examples
../build/dualmap --work . fruit.dm
