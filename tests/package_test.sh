#!/usr/bin/env bash
# Makes the Debian package from the build's CPack configuration, in a scratch folder, and checks its
# owners and modes (made under a umask of 0002), the lintian override where it belongs, and the
# relations a user's apt acts on: the X11 platform plugin is required (nothing starts without it)
# and the Wayland one recommended (without it a Wayland session falls back to X11).
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Under the umask of a user whose files are their group's too, as Debian gives many users.
(umask 0002 && cpack --config "$build_dir/CPackConfig.cmake" -B "$work" -G DEB) >"$work/cpack.log" 2>&1 || {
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
# Debian's owners and modes: root's, folders and the program 0755, every other file 0644.
odd=$(awk '!(($1 == "drwxr-xr-x" || $1 == "-rw-r--r--" || ($1 == "-rwxr-xr-x" && $6 == "./usr/bin/queltan")) &&
    $2 == "root/root")' "$work/contents")
[ -z "$odd" ] || { echo "entries with other owners or modes than Debian's:"; echo "$odd"; exit 1; }
# From Debian 13 on, lintian's own AppStream check needs the override (see the file).
overrides=./usr/share/lintian/overrides/queltan
if [ "$(. /etc/os-release && echo "${VERSION_ID%%.*}")" -ge 13 ]; then
    grep -q " $overrides\$" "$work/contents" || { echo "the package has no $overrides"; exit 1; }
    dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "$overrides" | grep -qx 'queltan: appstream-metadata-validation-failed .*' ||
        { echo "$overrides lacks the AppStream tag"; exit 1; }
fi
echo "package: Debian's owners and modes under umask 0002; depends on qt6-qpa-plugins, recommends qt6-wayland"
