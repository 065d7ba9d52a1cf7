#!/usr/bin/env bash
# Writes CHANGELOG.md (sections "## VERSION (YYYY-MM-DD)" of "- " items) as a Debian changelog, which
# is what Debian's tools read from a package, compressed with gzip -9n so every build is the same.
# Usage: debian-changelog.sh CHANGELOG.md "MAINTAINER" OUT.gz
set -euo pipefail
source_file=$1
maintainer=$2
out=$3

trailer() { printf '\n -- %s  %s\n' "$maintainer" "$(LC_ALL=C date -u -R -d "$1 12:00")"; }

convert() {
    local date='' line
    while IFS= read -r line; do
        if [[ $line =~ ^##\ ([^ ]+)\ \(([0-9-]+)\) ]]; then
            if [ -n "$date" ]; then trailer "$date"; echo; fi
            date=${BASH_REMATCH[2]}
            printf 'queltan (%s) unstable; urgency=medium\n\n' "${BASH_REMATCH[1]}"
        elif [ -n "$date" ] && [[ $line =~ ^-\ (.*) ]]; then
            printf '  * %s\n' "${BASH_REMATCH[1]}"
        elif [ -n "$date" ] && [[ $line =~ ^\ \ (.*) ]]; then
            printf '    %s\n' "${BASH_REMATCH[1]}"
        fi
    done < "$source_file"
    if [ -n "$date" ]; then trailer "$date"; fi
}
convert | gzip -9n -c > "$out"
