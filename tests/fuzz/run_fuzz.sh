#!/bin/sh
# Builds one fuzz target with clang's libFuzzer, AddressSanitizer and UBSan, and runs it for a
# bounded time from the committed seeds. Any crash, leak or broken invariant fails.
# Usage: run_fuzz.sh <name> <target.cpp> <seed folder> <work folder> <seconds> <sources, -I<dir> and -l<lib>...>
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

# A crash found must fail the test: libFuzzer's own exit code for it (77) would read as "skipped".
exec "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" -error_exitcode=1 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts-$name/" "$work/corpus-$name" "$seeds"
