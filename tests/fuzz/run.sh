#!/usr/bin/env bash
# Runs one fuzz target for a while on a copy of its seed corpus.
#   tests/fuzz/run.sh BUILD_FUZZ_DIR TARGET CORPUS SECONDS [libFuzzer options...]
# Findings land in tests/fuzz/corpus-work/TARGET/ (not committed); each one
# becomes a fix and a regression test.
set -euo pipefail
build=$1 target=$2 corpus=$3 seconds=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
work="$here/corpus-work/$target"
mkdir -p "$work/corpus" "$work/findings"
cp -n "$here/corpus/$corpus"/* "$work/corpus/" 2>/dev/null || true
cd "$work"
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec "$build/fuzz/$target" -max_total_time="$seconds" -artifact_prefix="$work/findings/" \
  -print_final_stats=1 -max_len=65536 "$@" "$work/corpus"
