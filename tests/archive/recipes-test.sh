#!/usr/bin/env bash
# The shell recipes of docs/archive.md and the README, run as the user reads
# them, with only /srv/radio and /shared pointed into a fixture tree: the
# list, the parts run by GNU parallel (twins and odd names included), the
# merge of the reports (one line a file), the retry, and the pipes into sox.
#   recipes-test.sh TONVERT_CLI MAKE_RA_FILE SOURCE_DIR
set -uo pipefail
cli=$(realpath "$1")
make_ra_file=$(realpath "$2")
source_dir=$(realpath "$3")
for tool in parallel jq sox soxi python3; do
  command -v "$tool" >/dev/null || { echo "recipes-test: $tool is missing: run tools/install-deps.sh" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tonvert-recipes.XXXXXX")
trap 'rm -rf "$work"' EXIT
export PATH="$(dirname "$cli"):$PATH"
fail() {
  echo "recipes-test: $*" >&2
  exit 1
}

source "$(dirname "$0")/recipe-text.sh"

# Twins of one folder, odd names, and one source that is not audio.
arc=$work/radio/archive
make_archive "$arc"
printf 'not audio at all' >"$arc/bad.ra"
files=7
mkdir "$work/shared"

# "COUNT STATUS" lines of the merge's output.
status_counts() { grep -E '^ *[0-9]+ [a-z_]+$' | awk '{print $1, $2}' | sort -k2; }

run_recipe list >"$work/plan.txt" || fail "the list recipe failed: $(cat "$work/plan.txt")"
[ "$(tr -cd '\0' <"$work/shared/list" | wc -c)" -eq $files ] || fail "the list does not hold $files files"
grep -q "^$files files" "$work/plan.txt" || fail "the plan does not count $files files: $(cat "$work/plan.txt")"

# The parts: every audio source written (both twins), the one that is not audio failed.
run_recipe parallel >"$work/parallel.txt" 2>&1
[ $? -eq 1 ] || fail "the parallel recipe should fail one part: $(cat "$work/parallel.txt")"
one_machine
written=$(same_wavs "$work/one" "$work/shared/wav") || fail "the parts' WAV files differ from one machine's"
[ "$written" -eq $((files - 1)) ] || fail "the parts wrote $written files, not $((files - 1))"
[ -f "$work/shared/wav/archive/dup.wav" ] && [ -f "$work/shared/wav/archive/dup (2).wav" ] ||
  fail "the twins are not both converted"
# A rerun starts the failed part again: its lines are appended.
run_recipe parallel >/dev/null 2>&1
[ "$(cat "$work"/shared/reports/*.jsonl | wc -l)" -gt $files ] || fail "the rerun appended no report line"

# The merge counts files, not lines.
run_recipe merge >"$work/merge.txt" || fail "the merge recipe failed: $(cat "$work/merge.txt")"
[ "$(wc -l <"$work/radio/latest.jsonl")" -eq $files ] || fail "the merge kept $(wc -l <"$work/radio/latest.jsonl") lines for $files files"
# The failed part's rerun made its other files "skipped", the rest stay "written".
counted=$(status_counts <"$work/merge.txt")
grep -qx '1 failed' <<<"$counted" && [ "$(awk '{n += $1} END {print n}' <<<"$counted")" -eq $files ] &&
  ! grep -qvE ' (failed|written|skipped)$' <<<"$counted" || fail "the merge counted: $(cat "$work/merge.txt")"
grep -q '^archive/bad.ra: ' "$work/merge.txt" || fail "the merge does not name the failed file: $(cat "$work/merge.txt")"

# The retry: the failed source mended and a twin's output lost (as a stop
# would leave it); both land where one machine puts them, the rest skipped.
make_source "$arc/bad.ra" || fail "cannot mend bad.ra"
rm "$work/shared/wav/archive/dup (2).wav"
run_recipe retry >"$work/retry.txt" 2>&1 || fail "the retry recipe failed: $(cat "$work/retry.txt")"
one_machine
written=$(same_wavs "$work/one" "$work/shared/wav") || fail "after the retry the WAV files differ from one machine's"
[ "$written" -eq $files ] || fail "after the retry $written files are there, not $files"
run_recipe merge >"$work/merge.txt" || fail "the second merge failed"
expected=$(printf '%s skipped\n2 written\n' $((files - 2)))
[ "$(status_counts <"$work/merge.txt")" = "$expected" ] || fail "the second merge counted: $(cat "$work/merge.txt")"

# The pipes into sox, as the README and the guide write them.
make_source "$work/song.ra" || fail "cannot make song.ra"
cp "$work/song.ra" "$work/talk.rm"
for guide in README.md docs/archive.md; do
  while IFS= read -r line; do
    (cd "$work" && bash -c "${line%%#*}") 2>"$work/sox.err" || fail "$guide: '$line' failed: $(cat "$work/sox.err")"
    out=$(sed -E 's/.*sox -t wav - ([^ ]+).*/\1/' <<<"$line")
    [ "$(soxi -s "$work/$out")" -gt 0 ] || fail "$guide: $out holds no audio"
  done < <(grep -ohE 'tonvert-cli convert -q -o - [^|]+\| sox -t wav - [^ ]+' "$source_dir/$guide")
done
echo "recipes-test: $files files (twins included) through the list, parallel, merge and retry recipes; the sox pipes play"
