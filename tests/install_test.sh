#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what a desktop needs: the files, that the
# desktop entry and the AppStream metadata validate, and that the icons are PNGs of their sizes.
set -euo pipefail
build_dir=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

DESTDIR="$dest" cmake --install "$build_dir" --prefix /usr >/dev/null

id=org.queltan.Queltan
expected=$(cat <<LIST
usr/bin/queltan
usr/share/applications/$id.desktop
usr/share/icons/hicolor/16x16/apps/$id.png
usr/share/icons/hicolor/32x32/apps/$id.png
usr/share/icons/hicolor/48x48/apps/$id.png
usr/share/icons/hicolor/64x64/apps/$id.png
usr/share/metainfo/$id.metainfo.xml
LIST
)
actual=$(cd "$dest" && find . -type f | sed 's|^\./||' | sort)
if [ "$actual" != "$expected" ]; then
    echo "installed files differ:"; diff <(echo "$expected") <(echo "$actual") || true
    exit 1
fi

desktop-file-validate "$dest/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$dest/usr/share/metainfo/$id.metainfo.xml"
grep -qx 'Exec=queltan' "$dest/usr/share/applications/$id.desktop"
grep -qx 'Terminal=false' "$dest/usr/share/applications/$id.desktop"
grep -q 'result.rom' "$dest/usr/share/applications/$id.desktop"

for size in 16 32 48 64; do
    png="$dest/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    # The PNG signature, then the IHDR chunk's width and height as big-endian numbers.
    [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "$png is no PNG"; exit 1; }
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$width" = "$size" ] && [ "$height" = "$size" ] || { echo "$png is ${width}x${height}, not ${size}x${size}"; exit 1; }
done
echo "install: 7 files, desktop entry and metadata valid, icons 16 32 48 64"
