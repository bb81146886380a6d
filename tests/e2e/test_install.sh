#!/usr/bin/env bash
# Installing right after ./run puts the program, its menu entry, its icon,
# the help and the manual page where a desktop and man look for them, and the
# README's uninstall command takes every file away again.
source "$(dirname "$0")/lib.sh"

build_dir=$(dirname "$program")
prefix=$work/prefix

# ./run builds the target kal_installable only; every file the install rules
# take from the build folder must be among what that target builds.
if [ -f "$build_dir/build.ninja" ]; then
  step "kal_installable builds what install takes"
  ninja -C "$build_dir" -t graph kal_installable | sed -n 's/.*label="\([^"]*\)".*/\1/p' >"$work/built"
  # The install scripts of this build, following their includes (a build
  # folder may hold other builds, which have scripts of their own).
  scripts=("$build_dir/cmake_install.cmake")
  for ((i = 0; i < ${#scripts[@]}; i++)); do
    while read -r included; do scripts+=("$included"); done < <(
      sed -n 's/^ *include("\(.*\/cmake_install\.cmake\)")$/\1/p' "${scripts[$i]}")
  done
  grep -ho "\"$build_dir/[^\"\$]*\"" "${scripts[@]}" | tr -d '"' | grep -v '/cmake_install\.cmake$' |
    sort -u >"$work/taken"
  [ -s "$work/taken" ] || fail "no install rule takes files from the build folder"
  while read -r taken; do
    relative=${taken#"$build_dir"/}
    # A folder counts when something in it is built.
    grep -qx -e "$relative" -e "${relative%/}/.*" "$work/built" || fail "kal_installable does not build $relative"
  done <"$work/taken"
fi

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
