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
# What scripts/package needs beside a build: the package tools and Debian's checker.
# shellcheck disable=SC2034 # used by the scripts that source this
package_packages=(dpkg-dev file lintian)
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

# Whether a terminal is there for sudo to ask its password on (it asks on /dev/tty, not stdin).
have_terminal() { { : </dev/tty; } 2>/dev/null; }

# get_root WHAT INSTEAD: before as_root is first needed, says WHAT is to be done as root in one line.
# When sudo will ask for a password, the line says so before sudo asks; with no terminal to ask on,
# the line says what to run instead (INSTEAD), and the script ends with status 1. A sudo that needs
# no password is never asked: sudo -v would ask even then when another entry (a group's) needs one.
get_root() {
    local what=$1 instead=$2
    if [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; then
        echo "$what" >&2
    elif ! command -v sudo >/dev/null; then
        echo "scripts/${0##*/}: ${what,} needs root, and sudo is not installed; run it as root" >&2
        exit 1
    elif have_terminal; then
        echo "$what through sudo; it asks for your password" >&2
        sudo -v
    else
        echo "scripts/${0##*/}: ${what,} needs sudo's password, and there is no terminal to ask for it on; $instead" >&2
        exit 1
    fi
}

# step LOG DESCRIPTION COMMAND...: says what it does in one line, runs COMMAND with its output in
# build/logs/LOG.log, and on failure shows the end of that log and returns COMMAND's status.
step() {
    echo "$2" >&2
    step_said "$@"
}

# step_said LOG DESCRIPTION COMMAND...: step, when the line has been said already.
step_said() {
    local log="$log_dir/$1.log" what=$2 status=0
    shift 2
    mkdir -p "$log_dir"
    "$@" >"$log" 2>&1 </dev/null || status=$?
    [ "$status" -eq 0 ] || show_failure "$what" "$status" "$log"
    return "$status"
}

show_failure() {
    echo "Failed: $1 (status $2). The end of ${3#"$repo_root/"}:" >&2
    tail -n 40 "$3" | sed 's/^/  /' >&2
}

# progress_step LOG DESCRIPTION COMMAND...: step for a build: shows how far COMMAND has come from
# the "[ 40%]" marks of make's lines, on a terminal as one line that updates, in a log or pipe as a
# line each fifth.
progress_step() {
    local log="$log_dir/$1.log" what=$2 status=0
    shift 2
    mkdir -p "$log_dir"
    : >"$log"
    if [ -t 2 ]; then printf '%s' "$what" >&2; else echo "$what" >&2; fi
    "$@" </dev/null 2>&1 | show_build_progress "$log" "$what" || status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] || show_failure "$what" "$status" "$log"
    return "$status"
}

# show_build_progress LOG DESCRIPTION: copies its input into LOG and says each new highest percentage.
show_build_progress() {
    local log=$1 what=$2 line percent=-1 shown=-1 terminal=false
    [ -t 2 ] && terminal=true
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$log"
        [[ $line =~ ^\[\ *([0-9]+)%\] ]] || continue
        [ "${BASH_REMATCH[1]}" -gt "$percent" ] || continue
        percent=${BASH_REMATCH[1]}
        if $terminal; then
            printf '\r%s: %d%%' "$what" "$percent" >&2
        elif [ $((percent / 20)) -gt "$shown" ]; then
            shown=$((percent / 20))
            echo "  built $((shown * 20))%" >&2
        fi
    done
    if $terminal; then echo >&2; fi
}

# apt_figure PACKAGE...: what installing PACKAGE... brings, as "195 packages (164 MB)": the count
# from a dry run, the size from the archives it would fetch. Needs no root; empty when apt cannot
# tell from the package lists it has (a machine whose lists were removed).
apt_figure() {
    local apt=(apt-get install -y -q --no-install-recommends) count size
    count=$("${apt[@]}" -s "$@" 2>/dev/null | grep -c '^Inst ') || return 0
    size=$("${apt[@]}" --print-uris -qq "$@" 2>/dev/null | awk '/^\x27/ { bytes += $3 } END { printf "%.0f", bytes / 1e6 }')
    echo "$count packages ($size MB)"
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
    local log="$log_dir/packages.log" figure after
    mkdir -p "$log_dir"
    figure=$(apt_figure "${missing[@]}")
    get_root "Installing ${figure:-${#missing[@]} packages and what they need} with apt-get" \
        "run it on a terminal, or first: sudo apt-get install --no-install-recommends ${missing[*]}"
    step packages "Updating apt's package lists" as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    # The lists now may bring other versions, or other packages, than the ones the figure came from.
    after=$(apt_figure "${missing[@]}")
    [ "$after" = "$figure" ] || echo "Installing $after, by the lists now" >&2
    printf 'Asked for: %s\nFigure: %s\n' "${missing[*]}" "$after" >>"$log"
    # apt's machine-readable progress (its status lines) becomes a line every fifth of each phase;
    # its own output goes to the log.
    local status=0
    # shellcheck disable=SC2016 # expanded by the shell that runs as root
    as_root env DEBIAN_FRONTEND=noninteractive sh -c 'log=$1; shift; exec 3>&1 >>"$log" 2>&1 </dev/null; exec "$@"' \
        sh "$log" apt-get install -y -q --no-install-recommends -o APT::Status-Fd=3 "${missing[@]}" |
        show_apt_progress >&2 || status=$?
    if [ "$status" -ne 0 ]; then
        show_failure "installing with apt-get" "$status" "$log"
        return "$status"
    fi
    # apt's last status lines come before its triggers: the end is known only when it has ended.
    echo "  installed 100%" >&2
}

# Reads apt's status lines ("dlstatus:N:PERCENT:..." and "pmstatus:...") and says each fifth of a
# phase as it is reached; the fetch ends when the install begins, and the install's end is said by
# the caller, once apt has ended well. A shell loop, not awk: Debian's awk (mawk) reads a pipe in
# blocks, so its lines would all come out at the end.
show_apt_progress() {
    local kind percent phase last='' shown=-1 fifth
    while IFS=: read -r kind _ percent _; do
        case $kind in
            dlstatus) phase=fetched ;;
            pmstatus) phase=installed ;;
            *) continue ;;
        esac
        [[ $percent =~ ^[0-9]+ ]] || continue
        if [ "$phase" != "$last" ]; then
            [ "$last" != fetched ] || [ "$shown" -eq 5 ] || echo "  fetched 100%"
            last=$phase
            shown=-1
        fi
        fifth=$((BASH_REMATCH[0] / 20))
        [ "$phase" = fetched ] || [ "$fifth" -lt 5 ] || fifth=4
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
    progress_step build "Building ${what#--target } in build/" cmake --build "$build_dir" --parallel "$(nproc)" "$@"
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
    progress_step build-asan "Building everything in build-asan/" cmake --build "$sanitize_dir" --parallel "$(nproc)"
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
