#!/usr/bin/env bash
# The manual page renders without a warning and names every option keyword
# that the option parser knows.
source "$(dirname "$0")/lib.sh"

page=$source_dir/docs/kalimbrosa.1
groff -ww -z -man "$page" 2>"$work/groff.err" || fail "groff failed"
[ ! -s "$work/groff.err" ] || { cat "$work/groff.err" >&2; fail "groff warns"; }
MANWIDTH=80 man -l "$page" 2>"$work/man.err" | col -b >"$work/page.txt"
[ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "man warns"; }

for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES EXAMPLES; do
  grep -qx "$section" "$work/page.txt" || fail "no section $section"
done
options=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' "$work/page.txt")
keywords=$(grep -o '{"-[A-Z_]*"' "$source_dir/params/option_text.cpp" | tr -d '{"')
[ "$(wc -l <<<"$keywords")" -ge 12 ] || fail "the keyword table was not found in option_text.cpp"
for keyword in $keywords; do
  grep -q -- "^ *$keyword\( \|$\)" <<<"$options" || fail "OPTIONS does not describe $keyword"
done
for file in KalimbrosaAnimation.ini NAME.KLA; do
  grep -q "$file" <<<"$(sed -n '/^FILES$/,/^[A-Z]/p' "$work/page.txt")" || fail "FILES does not name $file"
done
echo "PASS"
