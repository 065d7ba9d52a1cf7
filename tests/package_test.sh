#!/usr/bin/env bash
# Makes the Debian package from the build's CPack configuration, in a scratch folder, and checks the
# relations a user's apt acts on: the X11 platform plugin is required (nothing starts without it) and
# the Wayland one recommended (without it a Wayland session falls back to X11).
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build_dir/CPackConfig.cmake" -B "$work" -G DEB >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    exit 1
}
debs=("$work"/queltan_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then echo "CPack made ${#debs[@]} packages, not one"; exit 1; fi
deb=${debs[0]}
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
# One relation of a comma-separated field, with or without a version.
has() { tr ',' '\n' <<<"$1" | grep -qE "^ *$2( \(.*\))? *$"; }
has "$depends" qt6-qpa-plugins || { echo "Depends lacks qt6-qpa-plugins: $depends"; exit 1; }
has "$recommends" qt6-wayland || { echo "Recommends lacks qt6-wayland: $recommends"; exit 1; }
dpkg-deb -c "$deb" >"$work/contents"
grep -q ' \./usr/bin/queltan$' "$work/contents" || { echo "the package has no usr/bin/queltan"; exit 1; }
echo "package: depends on qt6-qpa-plugins, recommends qt6-wayland"
