# Sourced by the benchmark scripts. Expects $work (a scratch folder) and
# $bench_name (for messages).

# One run of a case (a shell function or command named CASE): appends its wall
# time to $work/times.CASE and its processor time (user + system, children
# included) to $work/cpu.CASE, in seconds. After the run, `after_run` is
# called when it is defined.
measure() {
  local c=$1 t
  TIMEFORMAT='%R %U %S'
  { time "$c" >/dev/null 2>"$work/stderr"; } 2>"$work/time" ||
    { cat "$work/stderr" >&2; echo "$bench_name: failed: $c" >&2; exit 1; }
  read -r -a t <"$work/time"
  echo "${t[0]}" >>"$work/times.$c"
  awk -v u="${t[1]}" -v s="${t[2]}" 'BEGIN { printf "%.3f\n", u + s }' >>"$work/cpu.$c"
  if declare -F after_run >/dev/null; then after_run; fi
}

# Paired rounds: RUNS times, each case once a round, in the order given.
measure_rounds() {
  local runs=$1 r c
  shift
  for ((r = 0; r < runs; ++r)); do
    for c in "$@"; do measure "$c"; done
  done
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# The median over the rounds of times.A / times.B, round by round (paired runs).
paired_ratio() { paste "$work/times.$1" "$work/times.$2" | awk '{ printf "%.4f\n", $1 / $2 }' | median; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g) ? "met" : "missed" }'; }

# The table of median wall and processor times, with every run's wall time.
print_times() {
  local c
  printf '  %-12s %8s %8s   %s\n' case wall cpu "wall times of the runs"
  for c in "$@"; do
    printf '  %-12s %7.3fs %7.3fs   %s\n' "$c" "$(median <"$work/times.$c")" "$(median <"$work/cpu.$c")" \
      "$(paste -sd ' ' "$work/times.$c")"
  done
}
