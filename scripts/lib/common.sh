# shellcheck shell=bash
# Shared by the scripts in scripts/: installing what a fresh Debian 12 machine lacks, and building.
# Sourced, not run. Each step prints one line; its full output goes to a log in build/logs/COMMAND/
# (the script's own name, or command_name when the sourcing script sets it, so one command does not
# overwrite another's), and only a step that fails shows the end of its log.

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="$repo_root/build"
log_dir="$build_dir/logs/${command_name:-${0##*/}}"

# What every build needs (the tests and the benchmark are part of every build); scripts add their own.
# shellcheck disable=SC2034 # used by the scripts that source this
build_packages=(cmake g++ make pkg-config qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev libfontconfig-dev fonts-dejavu-core)
# What the suite drives beside the program: file systems, a display and a window manager, Wayland, the
# screen reader and its bus, the styles users have, and the tools of a desktop and a package (CPack
# reads the program's libraries with file).
# shellcheck disable=SC2034 # used by the scripts that source this
test_packages=(desktop-file-utils appstream e2fsprogs mount xvfb x11-utils weston qt6-wayland sudo dpkg-dev file orca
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
    local log="$log_dir/packages.log"
    step packages "Updating apt's package lists to install ${#missing[@]} missing packages" \
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    # What apt will bring, dependencies included: the count from a dry run, the size from the
    # archives it would fetch.
    local apt=(apt-get install -y -q --no-install-recommends)
    local count size
    count=$(as_root "${apt[@]}" -s "${missing[@]}" 2>>"$log" | grep -c '^Inst ' || true)
    size=$(as_root "${apt[@]}" --print-uris -qq "${missing[@]}" 2>>"$log" |
        awk '/^\x27/ { bytes += $3 } END { printf "%.0f", bytes / 1e6 }')
    echo "Installing $count packages with apt-get ($size MB to fetch; ${log#"$repo_root/"} lists them)" >&2
    printf 'Asked for: %s\n' "${missing[*]}" >>"$log"
    # apt's machine-readable progress (its status lines) becomes a line every fifth of each phase;
    # its own output goes to the log.
    local status=0
    # shellcheck disable=SC2016 # expanded by the shell that runs as root
    as_root env DEBIAN_FRONTEND=noninteractive sh -c 'log=$1; shift; exec 3>&1 >>"$log" 2>&1 </dev/null; exec "$@"' \
        sh "$log" "${apt[@]}" -o APT::Status-Fd=3 "${missing[@]}" | show_apt_progress >&2 || status=$?
    if [ "$status" -ne 0 ]; then
        echo "Failed: installing with apt-get (status $status). The end of ${log#"$repo_root/"}:" >&2
        tail -n 40 "$log" | sed 's/^/  /' >&2
        return "$status"
    fi
}

# Reads apt's status lines ("dlstatus:N:PERCENT:..." and "pmstatus:...") and says each fifth of a
# phase as it is reached. A shell loop, not awk: Debian's awk (mawk) reads a pipe in blocks, so its
# lines would all come out at the end.
show_apt_progress() {
    local kind percent phase last='' shown=-1 fifth
    while IFS=: read -r kind _ percent _; do
        case $kind in
            dlstatus) phase=fetched ;;
            pmstatus) phase=installed ;;
            *) continue ;;
        esac
        [[ $percent =~ ^[0-9]+ ]] || continue
        [ "$phase" = "$last" ] || { last=$phase; shown=-1; }
        fifth=$((BASH_REMATCH[0] / 20))
        if [ "$fifth" -gt "$shown" ]; then
            echo "  $phase $((fifth * 20))%"
            shown=$fifth
        fi
    done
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

# run_suite BUILD_DIR CTEST-OPTION...: runs the suite of BUILD_DIR, every test's output in this run's
# own log (build/logs/COMMAND/ctest.log; ctest -V marks each line with its test's number). Prints
# one line to start, the names and key lines of the tests that failed, ctest's summary, and last
# how many tests were skipped and why. Returns ctest's status.
run_suite() {
    local dir=$1 log="$log_dir/ctest.log" status=0
    shift
    mkdir -p "$log_dir"
    echo "Running the suite in ${dir#"$repo_root/"}/ (every test's output: ${log#"$repo_root/"})" >&2
    (cd "$dir" && ctest -V --parallel "$(nproc)" --timeout 120 "$@") >"$log" 2>&1 </dev/null || status=$?
    awk -f "$repo_root/scripts/lib/suite_report.awk" "$log" >&2
    return "$status"
}
