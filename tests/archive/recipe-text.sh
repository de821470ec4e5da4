# What the recipe tests share, sourced by a test that has set $work (its
# temporary folder), $make_ra_file and $source_dir (the source tree).
#   recipe GUIDE NAME      prints the sh block after "<!-- recipe: NAME -->" in
#                          GUIDE, /srv/radio and /shared pointed into $work
#   run_recipe NAME        runs that block of docs/archive.md (calls the test's fail)
#   one_machine            converts $work/shared/list from $work/radio into
#                          $work/one in one batch, to compare with
#   make_source PATH       writes a short 28.8 source (.rm: in a RealMedia file)
#   make_archive FOLDER    six sources in it: twins of one folder (dup.rm and
#                          dup.RM) and odd names (a space, non-ASCII, a line
#                          end, a leading '-')
#   same_wavs TREE1 TREE2  succeeds when both hold the same WAV files, byte for
#                          byte, and prints their number

recipe() {
  python3 - "$1" "$2" <<'PY' | sed -e "s|/srv/radio|$work/radio|g" -e "s|/shared|$work/shared|g"
import sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
start = lines.index("<!-- recipe: " + sys.argv[2] + " -->")
assert lines[start + 1] == "```sh"
end = lines.index("```", start + 2)
print("\n".join(lines[start + 2:end]))
PY
}

run_recipe() {
  local text
  text=$(recipe "$source_dir/docs/archive.md" "$1") || fail "docs/archive.md has no recipe $1"
  (cd "$work" && bash -c "$text")
}

one_machine() {
  rm -rf "$work/one"
  (cd "$work/radio" && tonvert-cli batch --quiet --null --files-from "$work/shared/list" --dest "$work/one" >/dev/null)
}

make_source() {
  head -c $((20 * 12 * 228)) /dev/urandom >"$work/frames.raw"
  local container=()
  case "$1" in *.rm | *.RM) container=(--rm 1440) ;; esac
  mkdir -p "$(dirname "$1")"
  "$make_ra_file" --codec 28_8 --rate 8000 --bits 16 --channels 1 --interleaver Int4 --interleave 12 \
    --frame 228 --coded-frame 38 --flavor 2 --bytes-per-minute $((12 * 228 * 60 * 100 / 144)) \
    "${container[@]}" "$work/frames.raw" "$1" >/dev/null
}

make_archive() {
  local name
  for name in dup.rm dup.RM "morning show/take 1.ra" "$(printf 'caf\xc3\xa9.rm')" "$(printf 'line\nend/x.ra')" -live.ra; do
    make_source "$1/$name" || fail "cannot make $name"
  done
}

same_wavs() {
  (cd "$1" && find . -name '*.wav' -print0 | sort -z) >"$work/wavs.1"
  (cd "$2" && find . -name '*.wav' -print0 | sort -z) >"$work/wavs.2"
  cmp -s "$work/wavs.1" "$work/wavs.2" || return 1
  while IFS= read -r -d '' wav; do cmp -s "$1/$wav" "$2/$wav" || return 1; done <"$work/wavs.1"
  tr -cd '\0' <"$work/wavs.1" | wc -c
}
