#!/usr/bin/env bash
# What a job's extra threads (the resampling workers, the FLAC encoder
# threads) gain, form by form: every form (original, stereo, cd, cd+eq) into
# WAV and into FLAC, converted with all the machine's processors and with a
# share of one (--processors 1, as a batch child on a busy machine gets),
# the two taking turns in each round. Inputs are long files made here, as
# bench/cd.sh makes them. The ratio printed is the median over the rounds of
# threaded / one-processor wall time: below 1 the threads pay.
#
#   bench/threads.sh [BUILD_DIR]
#   BENCH_MINUTES=36  BENCH_RUNS=5  BENCH_INPUTS="28_8 lpcJ dnet22 dnet48"
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
minutes=${BENCH_MINUTES:-36}
runs=${BENCH_RUNS:-5}
read -r -a inputs <<<"${BENCH_INPUTS:-28_8 lpcJ dnet22 dnet48}"
cli=$build/bin/tonvert-cli
cmake --build "$build" --target tonvert-cli ra3228_8 ra32lpcJ ra32dnet >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tonvert-bench-threads.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
eq="55 70 40 45 60 55 50 65 55 60 45 1"
forms=("original" "stereo" "cd" "cd+eq")
form_options() {
  case "$1" in
    cd+eq) echo "--mode cd --eq" ;;
    *) echo "--mode $1" ;;
  esac
}
run_form() {  # FORM EXTENSION [--processors 1]
  local options
  read -r -a options <<<"$(form_options "$1")"
  if [ "$1" = cd+eq ]; then options+=("$eq"); fi
  "$cli" convert -f "${options[@]}" "${@:3}" -o "$work/out.$2" "$source"
}
cases=()
for form in "${forms[@]}"; do
  for extension in wav flac; do
    name=${form/+/_}_$extension
    eval "${name}_all() { run_form '$form' $extension; }"
    eval "${name}_one() { run_form '$form' $extension --processors 1; }"
    cases+=("${name}_all" "${name}_one")
  done
done
after_run() { rm -f "$work"/out.*; }
bench_name=bench/threads.sh
. bench/timing.sh

for input in "${inputs[@]}"; do
  work=$scratch/$input
  mkdir -p "$work"
  source=$work/long.rm
  tools/make-long-file.sh --minutes "$minutes" --build "$build" "$input" "$source" >/dev/null
  measure_rounds "$runs" "${cases[@]}"
  echo "bench/threads.sh: $input, $minutes minutes, $runs paired runs, $(nproc) processors"
  print_times "${cases[@]}"
  for form in "${forms[@]}"; do
    for extension in wav flac; do
      name=${form/+/_}_$extension
      printf '  %-8s %-5s all / one: %.3f wall, %.3f processor\n' "$form" "$extension" \
        "$(paired_ratio "${name}_all" "${name}_one")" \
        "$(ratio "$(median <"$work/cpu.${name}_all")" "$(median <"$work/cpu.${name}_one")")"
    done
  done
  rm -f "$source"
done
