#!/bin/sh
# Builds one fuzz target with clang's libFuzzer, AddressSanitizer and UBSan, and runs it from the
# committed seeds. Any crash, leak, hang or broken invariant fails.
# Usage: run_fuzz.sh <name> <target.cpp> <seed folder> <work folder> <seconds> <sources, -I<dir> and -l<lib>...>
# The environment chooses the search:
#   KARVELLO_FUZZ_SEED  the search's seed (default 1). With a seed the run is the same on every machine:
#                       KARVELLO_FUZZ_RUNS inputs from a corpus folder emptied first, so a result
#                       depends on the code alone. <seconds> then only bounds a slow machine's run,
#                       which ends early on the same inputs. 0: a new random seed each run, searching
#                       for <seconds> and keeping what it finds in the work folder for the next run.
#   KARVELLO_FUZZ_RUNS  how many inputs a seeded run tries (default 100000).
#   KARVELLO_FUZZ_FLAGS more libFuzzer flags, e.g. "-only_ascii=1 -dict=tests/fuzz/dict/xml.dict".
set -eu
name=$1 target=$2 seeds=$3 work=$4 seconds=$5
shift 5
cxx=${KARVELLO_FUZZ_CXX:-clang++}
max_len=${KARVELLO_FUZZ_MAX_LEN:-70000}
bin="$work/$name"
mkdir -p "$work/corpus-$name" "$work/artifacts-$name"

rebuild=0
if [ -x "$bin" ]; then
  for f in "$target" "$@" $(for s in "$target" "$@"; do case "$s" in -I*) echo "${s#-I}"/*.h ;; -l*) ;; *) echo "$(dirname "$s")"/*.h ;; esac; done); do
    if [ "$f" -nt "$bin" ]; then rebuild=1; fi
  done
else
  rebuild=1
fi
if [ "$rebuild" = 1 ]; then
  includes=""
  sources=""
  libs=""
  for src in "$@"; do
    case "$src" in
      -I*) includes="$includes $src" ;;
      -l*) libs="$libs $src" ;;
      *) includes="$includes -I$(dirname "$src")"; sources="$sources $src" ;;
    esac
  done
  # shellcheck disable=SC2046,SC2086
  "$cxx" -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize=vptr \
    -fno-sanitize-recover=all $includes $(pkg-config --cflags Qt5Core Qt5Xml libcjson) \
    "$target" $sources $(pkg-config --libs Qt5Core Qt5Xml libcjson libcrypto) $libs -o "$bin"
fi

. "$(dirname "$0")/fuzz_search.sh"
fuzz_search "$seconds" "$work/corpus-$name" 100000
echo "$name: seed $seed, $( [ "$seed" = 0 ] && echo "$seconds s" || echo "$runs inputs") ${KARVELLO_FUZZ_FLAGS:-}"

# A crash found must fail the test: libFuzzer's own exit code for it (77) would read as "skipped".
# shellcheck disable=SC2086
exec $fixed_layout "$bin" $search -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" -error_exitcode=1 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts-$name/" ${KARVELLO_FUZZ_FLAGS:-} \
  "$work/corpus-$name" "$seeds"
