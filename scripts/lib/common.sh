# shellcheck shell=bash
# Shared by the scripts in scripts/: installing what a fresh Debian 12 machine lacks, and building.
# Sourced, not run. Each step prints one line; its full output goes to a log in build/logs/, and
# only a step that fails shows the end of its log.

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="$repo_root/build"
log_dir="$build_dir/logs"

# What every build needs (the tests and the benchmark are part of every build); scripts add their own.
# shellcheck disable=SC2034 # used by the scripts that source this
build_packages=(cmake g++ make pkg-config qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev libfontconfig-dev fonts-dejavu-core)
# What the suite drives beside the program: file systems, a display and a window manager, Wayland, the
# screen reader and its bus, the styles users have, and the tools of a desktop and a package.
# shellcheck disable=SC2034 # used by the scripts that source this
test_packages=(desktop-file-utils appstream e2fsprogs mount xvfb x11-utils weston qt6-wayland sudo dpkg-dev orca
    at-spi2-core dbus-daemon xdotool matchbox-window-manager adwaita-qt6)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# step LOG DESCRIPTION COMMAND...: says what it does in one line, runs COMMAND with its output in
# build/logs/LOG.log, and on failure shows the end of that log and returns COMMAND's status.
step() {
    local log="$log_dir/$1.log" what=$2 status=0
    shift 2
    mkdir -p "$log_dir"
    echo "$what" >&2
    "$@" >"$log" 2>&1 </dev/null || status=$?
    if [ "$status" -ne 0 ]; then
        echo "Failed: $what (status $status). The end of ${log#"$repo_root/"}:" >&2
        tail -n 40 "$log" | sed 's/^/  /' >&2
    fi
    return "$status"
}

# Installs the named Debian packages that are not installed yet; does nothing when all are there.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ "${#missing[@]}" -eq 0 ] && return 0
    # sudo asks for a password on the terminal itself, so the log does not swallow the question.
    [ "$(id -u)" -eq 0 ] || sudo -v
    step packages "Installing with apt-get: ${missing[*]}" install_missing "${missing[@]}"
}

install_missing() {
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$@"
}

# Configures build/ when it is new or asked for other warnings, and then lets the build tool decide
# what is stale. QUELTAN_WERROR=ON in the environment makes warnings errors (CI sets it); without it
# they are warnings again, even in a build folder that CI's settings were once run in.
build() {
    local werror=${QUELTAN_WERROR:-OFF} cached=
    [ -f "$build_dir/CMakeCache.txt" ] && cached=$(sed -n 's/^QUELTAN_WERROR:BOOL=//p' "$build_dir/CMakeCache.txt")
    if [ "$cached" != "$werror" ]; then
        step configure "Configuring build/" \
            cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DQUELTAN_WERROR=$werror"
    fi
    local what=everything
    [ "$#" -gt 0 ] && what="$*"
    step build "Building ${what#--target } in build/" cmake --build "$build_dir" --parallel "$(nproc)" "$@"
}

sanitize_dir="$repo_root/build-asan"

# Configures build-asan/ as a Debug build (asserts live) with AddressSanitizer and
# UndefinedBehaviorSanitizer, any finding fatal, without the benchmarks; then builds what is stale.
sanitize_build() {
    local flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    step configure-asan "Configuring build-asan/" \
        cmake -S "$repo_root" -B "$sanitize_dir" -DCMAKE_BUILD_TYPE=Debug -DQUELTAN_BENCHMARKS=OFF \
        "-DQUELTAN_WERROR=${QUELTAN_WERROR:-OFF}" "-DCMAKE_CXX_FLAGS=$flags" \
        "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" "-DCMAKE_MODULE_LINKER_FLAGS=$flags"
    step build-asan "Building everything in build-asan/" cmake --build "$sanitize_dir" --parallel "$(nproc)"
}
