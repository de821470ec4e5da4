#!/usr/bin/env bash
# The Slurm array job of docs/archive on a one-node cluster of the test's own:
# an archive of 30 files in 4 tasks writes what one machine's batch writes,
# byte for byte, with 30 "written" rows in the tasks' reports; then one
# task's work is killed part-way, and the rerun of the same array converts
# only what the kill left missing and removes the killed run's temporaries.
#   slurm-array-test.sh TONVERT_CLI MAKE_RA_FILE JOB_SCRIPT
set -euo pipefail
cli=$(realpath "$1")
make_ra_file=$(realpath "$2")
job_script=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/one-node-slurm.sh"
for tool in munged munge slurmctld slurmd sbatch squeue scancel python3; do
  command -v "$tool" >/dev/null || { echo "slurm-array-test: $tool is missing: run tools/install-deps.sh" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tonvert-slurm.XXXXXX")
trap 'slurm_stop; rm -rf "$work"' EXIT
cd "$work"
fail() {
  echo "slurm-array-test: $*" >&2
  exit 1
}

# 30 sources of 7 minutes of 28.8 each (about half a second to convert), in
# nested folders with odd names: spaces, a leading '-', non-ASCII, a line end.
groups=300
for i in $(seq 1 30); do
  case $((i % 5)) in
    0) path="arc/19$((90 + i % 3))/morning show/take $i.ra" ;;
    1) path="arc/-live/caf\xc3\xa9 $i.rm" ;;
    2) path="arc/lectures/$i.ra" ;;
    3) path="arc/line\nend/$i.ra" ;;
    4) path="arc/$i.RA" ;;
  esac
  path=$(printf '%b' "$path")
  mkdir -p "$(dirname "$path")"
  head -c $((groups * 12 * 228)) /dev/urandom >frames.raw
  container=()
  case "$path" in *.rm) container=(--rm 1440) ;; esac
  "$make_ra_file" --codec 28_8 --rate 8000 --bits 16 --channels 1 --interleaver Int4 --interleave 12 \
    --frame 228 --coded-frame 38 --flavor 2 --bytes-per-minute $((12 * 228 * 60 * 100 / 144)) \
    --title "Take $i" "${container[@]}" frames.raw "$path" >/dev/null
done
rm frames.raw
find arc -type f -print0 >list
[ "$(tr -cd '\0' <list | wc -c)" -eq 30 ] || fail "the fixture archive does not hold 30 files"

"$cli" batch --quiet --null --files-from list --dest one >one.log || fail "one machine's batch failed: $(cat one.log)"

slurm_start "$work/cluster" 4
mkdir reports
export PATH="$(dirname "$cli"):$PATH" LIST="$work/list" DEST="$work/array" REPORTS="$work/reports"

# Every row of every report, as "status<TAB>output" lines.
rows() {
  python3 - "$@" <<'PY'
import json, sys
for name in sys.argv[1:]:
    with open(name, "rb") as report:
        for line in report:
            row = json.loads(line)
            print(row["status"] + "\t" + row["output"].encode("utf-8", "surrogateescape").decode("utf-8", "replace").replace("\n", "\\n"))
PY
}

# The WAV files of two trees are the same files, byte for byte.
same_wavs() {
  (cd "$1" && find . -name '*.wav' -print0 | sort -z) >"$work/wavs.1"
  (cd "$2" && find . -name '*.wav' -print0 | sort -z) >"$work/wavs.2"
  cmp -s "$work/wavs.1" "$work/wavs.2" || return 1
  while IFS= read -r -d '' wav; do cmp -s "$1/$wav" "$2/$wav" || return 1; done <"$work/wavs.1"
}

sbatch --quiet --wait --array=1-4 --chdir="$work" "$job_script" || fail "the array job failed: $(cat tonvert-*.log)"
same_wavs one array || fail "the array's WAV files differ from one machine's"
written=$(rows reports/*.jsonl | grep -c '^written	' || true)
[ "$written" -eq 30 ] || fail "the reports hold $written written rows, not 30"

# Task 2's part removed, then that task killed after its first file.
mapfile -t part2 < <(python3 -c '
import json, sys
for line in open("reports/task-2.jsonl", "rb"):
    print(json.loads(line)["output"].encode("utf-8", "surrogateescape").hex())')
[ "${#part2[@]}" -ge 4 ] || fail "task 2 had only ${#part2[@]} files"
for hex in "${part2[@]}"; do rm -- "$(printf '%b' "$(sed 's/../\\x&/g' <<<"$hex")")"; done
rm reports/*.jsonl
job=$(sbatch --parsable --array=1-4 --chdir="$work" "$job_script")
deadline=$((SECONDS + 60))
until [ -s reports/task-2.jsonl ]; do
  [ $SECONDS -lt $deadline ] || fail "task 2 wrote no report row within 60 s"
  sleep 0.02
done
scancel --signal=KILL "${job}_2"
deadline=$((SECONDS + 60))
while [ -n "$(squeue -h -j "$job" 2>/dev/null)" ]; do
  [ $SECONDS -lt $deadline ] || fail "the array did not end within 60 s of the kill"
  sleep 0.2
done
left=$(find array -name '*.wav' -print0 | tr -cd '\0' | wc -c)
missing=$((30 - left))
[ "$missing" -ge 1 ] && [ "$missing" -lt "${#part2[@]}" ] ||
  fail "the kill left $missing of task 2's ${#part2[@]} files missing"
# The killed task's report keeps the rows of the files it finished.
killed_rows=$(rows reports/task-2.jsonl | grep -c '^written	' || true)
[ "$killed_rows" -ge 1 ] && [ "$killed_rows" -le $((${#part2[@]} - missing)) ] ||
  fail "the killed task's report holds $killed_rows written rows for $((${#part2[@]} - missing)) files written"
# What the killed run completed is whole.
(cd array && find . -name '*.wav' -print0) | while IFS= read -r -d '' wav; do
  cmp -s "one/$wav" "array/$wav" || fail "$wav was left incomplete by the kill"
done

rm reports/*.jsonl
sbatch --quiet --wait --array=1-4 --chdir="$work" "$job_script" || fail "the rerun failed: $(cat tonvert-*.log)"
same_wavs one array || fail "after the rerun the array's WAV files differ from one machine's"
# The killed conversion's temporary is gone with the rerun into its folder.
litter=$(find array -name '.*.part' -print0 | tr -cd '\0' | wc -c)
[ "$litter" -eq 0 ] || fail "the rerun left $litter temporary files of the killed run"
rerun_written=$(rows reports/*.jsonl | grep -c '^written	' || true)
rerun_skipped=$(rows reports/*.jsonl | grep -c '^skipped	' || true)
[ "$rerun_written" -eq "$missing" ] || fail "the rerun wrote $rerun_written files, not the $missing missing"
[ "$rerun_skipped" -eq $((30 - missing)) ] || fail "the rerun skipped $rerun_skipped files, not $((30 - missing))"
echo "slurm-array-test: 30 files in 4 tasks as one machine writes them; after a kill left $missing missing, the rerun wrote $rerun_written and skipped $rerun_skipped"
