#!/usr/bin/env bash
# Sets up, builds and runs the bundled example analysis: the listing on
# standard output, the HTML report with its maps in examples/fruit.html, the
# maps also as SVG files in examples/plots/, and the OUTC= and OUTF= data
# sets in examples/coords.csv and examples/cells.csv.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
cd examples
../build/dualmap --work . --html fruit.html --plots-dir plots fruit.dm
echo
echo "Wrote examples/fruit.html, examples/plots/, examples/coords.csv and examples/cells.csv."
