# shellcheck shell=bash
# Shared by the scripts in scripts/: installing what a fresh Debian 12 machine lacks, and building.
# Sourced, not run.

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="$repo_root/build"

# What every build needs (the tests and the benchmark are part of every build); scripts add their own.
# shellcheck disable=SC2034 # used by the scripts that source this
build_packages=(cmake g++ make pkg-config qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev libfontconfig-dev fonts-dejavu-core)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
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
    echo "Installing: ${missing[*]}" >&2
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures build/ when it is new or asked for other warnings, and then lets the build tool decide
# what is stale. QUELTAN_WERROR=ON in the environment makes warnings errors (CI sets it); without it
# they are warnings again, even in a build folder that CI's settings were once run in.
build() {
    local werror=${QUELTAN_WERROR:-OFF} cached=
    [ -f "$build_dir/CMakeCache.txt" ] && cached=$(sed -n 's/^QUELTAN_WERROR:BOOL=//p' "$build_dir/CMakeCache.txt")
    if [ "$cached" != "$werror" ]; then
        cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DQUELTAN_WERROR=$werror"
    fi
    cmake --build "$build_dir" --parallel "$(nproc)" "$@"
}

sanitize_dir="$repo_root/build-asan"

# Configures build-asan/ as a Debug build (asserts live) with AddressSanitizer and
# UndefinedBehaviorSanitizer, any finding fatal, without the benchmarks; then builds what is stale.
sanitize_build() {
    local flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    cmake -S "$repo_root" -B "$sanitize_dir" -DCMAKE_BUILD_TYPE=Debug -DQUELTAN_BENCHMARKS=OFF \
        "-DQUELTAN_WERROR=${QUELTAN_WERROR:-OFF}" "-DCMAKE_CXX_FLAGS=$flags" \
        "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" "-DCMAKE_MODULE_LINKER_FLAGS=$flags" \
        >/dev/null
    cmake --build "$sanitize_dir" --parallel "$(nproc)"
}
