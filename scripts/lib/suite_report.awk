# Reads the log of "ctest -V" (each output line marked "N: " with its test's number) and prints what
# a person needs of it: each failed test's name and its key lines, ctest's summary line, and last
# how many tests were skipped and the reason each gave (GoogleTest's GTEST_SKIP and the shell tests
# print it on the line after a "Skipped" mark; the screen-reader test on a line of its own after
# "SKIP: ").

# A test's own output: "N: text".
match($0, /^[0-9]+: /) {
    n = substr($0, 1, RLENGTH - 2)
    text = substr($0, RLENGTH + 1)
    if (text ~ /^(Test command: |Working Directory: |Test timeout computed|Environment variables:)/ ||
        text ~ /^ +[A-Za-z_][A-Za-z0-9_]*=/)
        next
    if (mark[n] && !(n in why) && text != "")
        why[n] = text
    if (text ~ /^SKIP: / && !(n in why))
        why[n] = substr(text, 7)
    mark[n] = (text ~ /(^|: )Skipped$/)
    lines[n] = lines[n] "\n" text
    count[n]++
    # GoogleTest's failures, a shell test's FAIL lines and its "timed out" or "cannot" reasons.
    if (text ~ /: Failure$/ || text ~ /^FAIL/ || key_left[n] > 0) {
        if (text ~ /: Failure$/ || text ~ /^FAIL/) key_left[n] = 5
        else key_left[n]--
        if (keys[n] < 12) { key_lines[n] = key_lines[n] "\n      " text; keys[n]++ }
    }
    next
}
/^ *Start +[0-9]+: / { next }
/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
    sub(/^ *[0-9]+\/[0-9]+ Test +#/, "")
    n = $0; sub(/:.*/, "", n)
    name = $0; sub(/^[0-9]+: /, "", name); sub(/ \.+.*$/, "", name); sub(/ +\*\*\*.*$/, "", name)
    names[n] = name
    if ($0 ~ /\*\*\*Skipped/ || $0 ~ / Skipped /) skipped[n] = 1
    else if ($0 !~ / Passed /) failed[n] = 1
    next
}
/tests passed, [0-9]+ tests failed out of [0-9]+/ { summary = $0 }
END {
    for (n in failed) {
        printf "FAILED %s\n", names[n]
        if (keys[n]) print substr(key_lines[n], 2)
        else {
            # No marked line: the last lines it printed.
            k = split(lines[n], all, "\n")
            for (i = (k > 6 ? k - 5 : 2); i <= k; i++) printf "      %s\n", all[i]
        }
    }
    if (summary != "") print summary
    else print "ctest gave no summary (see its log)"
    for (n in skipped) {
        total++
        reasons[(n in why) ? why[n] : "no reason given"]++
    }
    if (total) {
        line = total " test" (total == 1 ? "" : "s") " skipped ("
        sep = ""
        for (r in reasons) { line = line sep reasons[r] ": " r; sep = "; " }
        print line ")"
    }
}
