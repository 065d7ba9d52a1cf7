#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what a desktop and Debian need: the files, that
# the desktop entry and the AppStream metadata validate, that the icons are PNGs of their sizes and an
# SVG, and that the manual page, copyright and changelog are there in the forms Debian reads.
set -euo pipefail
build_dir=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

DESTDIR="$dest" cmake --install "$build_dir" --prefix /usr >/dev/null

id=org.queltan.Queltan
expected=$(cat <<LIST
usr/bin/queltan
usr/share/applications/$id.desktop
usr/share/doc/queltan/changelog.gz
usr/share/doc/queltan/copyright
usr/share/icons/hicolor/16x16/apps/$id.png
usr/share/icons/hicolor/32x32/apps/$id.png
usr/share/icons/hicolor/48x48/apps/$id.png
usr/share/icons/hicolor/64x64/apps/$id.png
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/man/man1/queltan.1.gz
usr/share/metainfo/$id.metainfo.xml
LIST
)
# Nothing for packaging alone (the lintian override goes only into the package): on every release.
actual=$(cd "$dest" && find . -type f | sed 's|^\./||' | sort)
if [ "$actual" != "$expected" ]; then
    echo "installed files differ:"; diff <(echo "$expected") <(echo "$actual") || true
    exit 1
fi

desktop-file-validate "$dest/usr/share/applications/$id.desktop"
# The project has no homepage: appstreamcli 1.0 warns of that (0.16 does not know the check), and of
# nothing else may it warn. The package's lintian override says the same (package_test).
metainfo=$dest/usr/share/metainfo/$id.metainfo.xml
if ! appstreamcli validate --no-net "$metainfo" >"$dest/appstream.log" 2>&1; then
    findings=$(grep -E '^[EW]: ' "$dest/appstream.log" | grep -v ': url-homepage-missing$' || true)
    if [ -n "$findings" ] || ! grep -qE '^W: .*: url-homepage-missing$' "$dest/appstream.log"; then
        cat "$dest/appstream.log"
        exit 1
    fi
fi
grep -q '<developer id="org.queltan">' "$metainfo" || { echo "$metainfo names no developer id"; exit 1; }
grep -qx 'Exec=queltan' "$dest/usr/share/applications/$id.desktop"
grep -qx 'Terminal=false' "$dest/usr/share/applications/$id.desktop"
grep -q 'result.rom' "$dest/usr/share/applications/$id.desktop"

for size in 16 32 48 64; do
    png="$dest/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    # The PNG signature, then the IHDR chunk's width and height as big-endian numbers.
    [ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "$png is no PNG"; exit 1; }
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    if [ "$width" != "$size" ] || [ "$height" != "$size" ]; then
        echo "$png is ${width}x${height}, not ${size}x${size}"
        exit 1
    fi
done
svg="$dest/usr/share/icons/hicolor/scalable/apps/$id.svg"
grep -q '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32"' "$svg" || { echo "$svg is no 32 x 32 SVG"; exit 1; }
[ "$(grep -c '<rect ' "$svg")" -gt 16 ] || { echo "$svg draws too little"; exit 1; }
grep -q "<icon type=\"stock\">$id</icon>" "$dest/usr/share/metainfo/$id.metainfo.xml"
grep -q '<project_license>MIT</project_license>' "$dest/usr/share/metainfo/$id.metainfo.xml"

# Compressed without a name or time (gzip -n), so the package is the same on every build.
for gz in "$dest/usr/share/man/man1/queltan.1.gz" "$dest/usr/share/doc/queltan/changelog.gz"; do
    gzip -t "$gz"
    [ "$(od -An -tx1 -j3 -N5 "$gz" | tr -d ' \n')" = 0000000000 ] || { echo "$gz keeps a name or time"; exit 1; }
done
zcat "$dest/usr/share/man/man1/queltan.1.gz" | grep -q '^\.TH QUELTAN 1'
zcat "$dest/usr/share/man/man1/queltan.1.gz" | grep -q '^\.SH FILES'
# The window's keys, each under its own heading.
[ "$(zcat "$dest/usr/share/man/man1/queltan.1.gz" | sed -n '/^\.SS Keys/,/^\.SH/p' |
    grep -cE '^\.B(R)? "?(Page Up|Ctrl\+Up|Ctrl\+S|Ctrl\+G)')" = 4 ] || { echo "the manual does not list the keys"; exit 1; }
zcat "$dest/usr/share/doc/queltan/changelog.gz" | head -1 | grep -qx 'queltan (0.1.0) unstable; urgency=medium'
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$dest/usr/share/doc/queltan/copyright"
grep -qx 'License: Expat' "$dest/usr/share/doc/queltan/copyright"
echo "install: all files, desktop entry and metadata valid, icons 16 32 48 64 and SVG, manual, copyright, changelog"
