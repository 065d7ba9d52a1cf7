#!/usr/bin/env bash
# A source install as the README tells a normal user with sudo to do it, on a copy of the source that
# a throwaway user owns: scripts/run alone builds, scripts/install then installs every file (through
# sudo) and leaves the build folder the user's, so the user's own installs still work, and
# scripts/install --uninstall removes it all again, the folders the install made too, and keeps
# those that were there before. Needs root to make the user; skips without it
# (prints the reason after a "Skipped" line, as GoogleTest does), and fails instead when CI is set.
set -euo pipefail
source_dir=$1
skip_status=77

cannot() {
    if [ -n "${CI:-}" ]; then
        echo "cannot set up: $*"
        exit 1
    fi
    printf 'source install: Skipped\n%s\n' "$*"
    exit "$skip_status"
}
[ "$(id -u)" -eq 0 ] || cannot "needs root to make a throwaway user with sudo"
command -v sudo >/dev/null || cannot "needs sudo"
command -v useradd >/dev/null || cannot "needs useradd"

work=$(mktemp -d)
chmod 755 "$work"
user=queltan-t$$
sudoers=/etc/sudoers.d/$user
cleanup() {
    rm -f "$sudoers"
    userdel "$user" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
useradd --home-dir "$work/home" --create-home --shell /bin/bash "$user"
echo "$user ALL=(root) NOPASSWD: ALL" >"$sudoers"
chmod 440 "$sudoers"

checkout=$work/home/queltan
mkdir "$checkout"
tar -C "$source_dir" --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . | tar -C "$checkout" -xf -
chown -R "$user:" "$work/home"
prefix=$work/prefix
# Folders that were there before the install, one with a file of its own: the uninstall keeps them.
mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/icons"
touch "$prefix/share/icons/other"
before=$(find "$prefix" | sort)

# as_user COMMAND...: runs COMMAND as the throwaway user in the copy, with a plain environment.
as_user() {
    runuser -u "$user" -- env -i -C "$checkout" HOME="$work/home" PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin \
        QUELTAN_WERROR="${QUELTAN_WERROR:-OFF}" "$@"
}
fail() {
    echo "$*"
    exit 1
}

# Only the program and what is installed with it are built (no tests, no benchmark, no optimising),
# to keep this quick; the scripts find the folder configured and do not configure it again.
as_user cmake -S . -B build -DBUILD_TESTING=OFF -DQUELTAN_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS=-g0 "-DQUELTAN_WERROR=${QUELTAN_WERROR:-OFF}" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configuring the copy failed"; }

version=$(as_user scripts/run --version 2>"$work/run.log") || { cat "$work/run.log"; fail "scripts/run failed"; }
[[ $version == "queltan "* ]] || fail "scripts/run --version printed: $version"

as_user scripts/install "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "scripts/install failed"; }
id=org.queltan.Queltan
for file in bin/queltan share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/{16x16,32x32,48x48,64x64}/apps/$id.png share/icons/hicolor/scalable/apps/$id.svg \
    share/man/man1/queltan.1.gz share/doc/queltan/changelog.gz share/doc/queltan/copyright; do
    [ -f "$prefix/$file" ] || fail "scripts/install did not install $file"
done
manifest=$checkout/build/install_manifest.txt
owner=$(stat -c %U "$manifest")
[ "$owner" = "$user" ] || fail "build/install_manifest.txt belongs to $owner, not to the user who installed"
other=$(find "$checkout/build" ! -user "$user" -print -quit)
[ -z "$other" ] || fail "the install left $other in the build folder, not the user's"
# What install_test and CPack do in the same folder afterwards.
as_user env DESTDIR="$work/home/stage" cmake --install build --prefix /usr >"$work/again.log" 2>&1 ||
    { cat "$work/again.log"; fail "the user's own install after scripts/install failed"; }

as_user scripts/install --uninstall "$prefix" >"$work/uninstall.log" 2>&1 ||
    { cat "$work/uninstall.log"; fail "scripts/install --uninstall failed"; }
after=$(find "$prefix" | sort)
[ "$after" = "$before" ] || fail "scripts/install --uninstall did not leave the prefix as it was:
$(diff <(echo "$before") <(echo "$after"))"
echo "source install: scripts/run, then scripts/install as a user with sudo; the build folder stays the user's"
