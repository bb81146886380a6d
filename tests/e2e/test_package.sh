#!/usr/bin/env bash
# The Debian package, made by cpack from the build folder as the README says:
# its dependencies come from dpkg-shlibdeps, and unpacked into an empty root
# its files stand where the desktop and man look for them under /usr.
source "$(dirname "$0")/lib.sh"

build_dir=$(dirname "$program")
packages=$work/packages
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
shopt -s nullglob
debs=("$packages"/kalimbrosa_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one package, found ${#debs[@]}"
deb=${debs[0]}

step "the control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kalimbrosa ] || fail "Package"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture"
depends=$(field Depends)
echo "Depends: $depends"
# What the program links against, each named by the package that holds it.
# qt6-qpa-plugins: Qt's platform plugin, without which the program cannot start.
for library in libc6 libstdc++6 libjpeg62-turbo libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
  tr ',' '\n' <<<"$depends" | grep -q "^ *$library\( \|$\)" || fail "no dependency on $library"
done

step "unpacked"
root=$work/root
dpkg -x "$deb" "$root"
check_desktop_files "$root/usr"
unexpected=$(cd "$root" && find . -type f ! -path './usr/*')
[ -z "$unexpected" ] || fail "files outside /usr: $unexpected"
echo "PASS"
