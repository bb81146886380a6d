#!/usr/bin/env bash
# Installing puts the program, its menu entry, its icon, the help and the
# manual page where a desktop and man look for them, and the README's
# uninstall command takes every file away again.
source "$(dirname "$0")/lib.sh"

build_dir=$(dirname "$program")
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }

step "the files"
[ -x "$prefix/bin/kalimbrosa" ] || fail "no program in bin/"
check_desktop_files "$prefix"

step "uninstall"
manifest=$build_dir/install_manifest.txt
grep -qx "$prefix/bin/kalimbrosa" "$manifest" || fail "the manifest does not list the program"
xargs -d '\n' rm -f -- <"$manifest"
left=$(find "$prefix" -type f)
[ -z "$left" ] || fail "left behind after uninstall: $left"
echo "PASS"
