#!/usr/bin/env bash
# make demo: shows what the bundled sample holds.
#   tools/demo.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
"$build/bin/tonvert-cli" info samples/sample.ra
