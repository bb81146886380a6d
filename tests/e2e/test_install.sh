#!/usr/bin/env bash
# Installing puts the program, its menu entry for JPEG pictures and its icon
# where a desktop looks for them.
source "$(dirname "$0")/lib.sh"

build_dir=$(dirname "$program")
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }

[ -x "$prefix/bin/kalimbrosa" ] || fail "no program in bin/"
entry=$prefix/share/applications/kalimbrosa.desktop
[ -f "$entry" ] || fail "no menu entry"
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(head -n 1 "$entry")" = "[Desktop Entry]" ] || fail "the entry has no [Desktop Entry] group"
[ "$(value Type)" = Application ] || fail "Type"
[ "$(value Name)" = "Kalimbrosa Animation" ] || fail "Name"
[ "$(value Exec)" = "kalimbrosa %f" ] || fail "Exec"
tr ';' '\n' <<<"$(value MimeType)" | grep -qx image/jpeg || fail "the entry does not open JPEG pictures"
icon=$(value Icon)
for size in 32 48; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  [ "$(identify -format '%m %wx%h' "$png")" = "PNG ${size}x${size}" ] || fail "$png is not a ${size}x${size} PNG"
done
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry" || fail "the entry does not validate"; fi
echo "PASS"
