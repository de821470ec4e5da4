#!/usr/bin/env bash
# The guide's Slurm submission, as written, on a one-node cluster of the
# test's own, with /srv/radio and /shared pointed into a fixture tree: an
# array of 16 tasks writes what one machine's batch writes, twins and odd
# names included, and one report line a file.
#   slurm-submit-recipe-test.sh TONVERT_CLI MAKE_RA_FILE SOURCE_DIR
set -uo pipefail
cli=$(realpath "$1")
make_ra_file=$(realpath "$2")
source_dir=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/one-node-slurm.sh"
source "$here/recipe-text.sh"
for tool in munged munge slurmctld slurmd sbatch python3 jq; do
  command -v "$tool" >/dev/null || { echo "slurm-submit-recipe-test: $tool is missing: run tools/install-deps.sh" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tonvert-slurm-recipe.XXXXXX")
trap 'slurm_stop; rm -rf "$work"' EXIT
export PATH="$(dirname "$cli"):$PATH"
fail() {
  echo "slurm-submit-recipe-test: $*" >&2
  exit 1
}

arc=$work/radio/archive
make_archive "$arc"
files=6
mkdir "$work/shared"
cp "$source_dir/docs/archive/convert-array.sbatch" "$work/shared/"

slurm_start "$work/cluster" 4
run_recipe slurm >"$work/submit.txt" 2>&1 || fail "the Slurm recipe failed: $(cat "$work/submit.txt" "$work"/radio/tonvert-*.log)"
one_machine
written=$(same_wavs "$work/one" "$work/shared/wav") || fail "the array's WAV files differ from one machine's"
[ "$written" -eq $files ] || fail "the array wrote $written files, not $files"
[ -f "$work/shared/wav/archive/dup.wav" ] && [ -f "$work/shared/wav/archive/dup (2).wav" ] ||
  fail "the twins are not both converted"
rows=$(cat "$work"/shared/reports/*.jsonl | jq -r .status | sort | uniq -c | awk '{print $1, $2}')
[ "$rows" = "$files written" ] || fail "the reports hold: $rows"
echo "slurm-submit-recipe-test: the submission as written converted $files files (twins included) in 16 tasks"
