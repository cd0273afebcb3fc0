#!/bin/sh
# Runs one part of a Qt Test suite that CTest runs as several tests: the test functions whose
# names match an extended regular expression (--only RE) or match none of the others' (--except RE),
# so that a function added later always belongs to a part. Each part starts the program afresh
# (initTestCase and cleanupTestCase run in each).
#   run-part.sh PROGRAM --only|--except RE [Qt Test options...]
prog=$1
mode=$2
re=$3
shift 3
listed=$("$prog" -functions) || { echo "run-part.sh: $prog -functions failed" >&2; exit 1; }
names=$(printf '%s\n' "$listed" | sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)()$/\1/p')
case "$mode" in
--only) chosen=$(printf '%s\n' "$names" | grep -Ex "$re") ;;
--except) chosen=$(printf '%s\n' "$names" | grep -Evx "$re") ;;
*) echo "run-part.sh: --only or --except, then the expression" >&2; exit 2 ;;
esac
if [ -z "$chosen" ]; then
    echo "run-part.sh: no test function of $prog for $mode '$re'" >&2
    exit 1
fi
# The names are identifiers: splitting them on white space is safe.
# shellcheck disable=SC2086
exec "$prog" "$@" $chosen
