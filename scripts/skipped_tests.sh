#!/usr/bin/env bash
# Prints how many test functions were skipped in the last ctest run of a build folder, and which,
# with the reason each gave. ctest counts a QtTest program as passed when a function of it calls
# QSKIP (the program's other functions ran and passed), so a skip is seen only in the program's
# own output, which ctest keeps for every test in Testing/Temporary/LastTest.log.
# Usage: scripts/skipped_tests.sh BUILD_FOLDER
set -euo pipefail
log="${1:?usage: $0 BUILD_FOLDER}/Testing/Temporary/LastTest.log"
if [[ ! -f $log ]]; then
    echo "no test log at $log" >&2
    exit 1
fi
# ctest heads each test's output with "3/43 Test: name"; QtTest writes "SKIP   : Class::f() why".
skipped=$(awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 }
    /^SKIP   : / { sub(/^SKIP   : /, ""); print "  " test ": " $0 }' "$log")
if [[ -z $skipped ]]; then
    echo "Skipped in $1: none"
else
    echo "Skipped in $1: $(wc -l <<<"$skipped") test function(s)"
    echo "$skipped"
fi
