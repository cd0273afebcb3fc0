#!/bin/sh
# Builds one fuzz target with clang's libFuzzer and sanitizers and runs it from the committed corpus.
# Exit 77 (skipped) when clang or its fuzzing runtime is missing.
# Usage: run_fuzz.sh <source dir> <build dir> <target> <seconds>
# KARVELLO_FUZZ_SEED, KARVELLO_FUZZ_RUNS and KARVELLO_FUZZ_FLAGS choose the search as in
# tests/fuzz/run_fuzz.sh: by default a fixed seed and number of inputs from an emptied corpus folder
# (<seconds> then only bounds a slow machine's run), with seed 0 a random search for <seconds>.
set -eu
src=$1; out=$2; target=$3; secs=$4
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cxx" ]; then
  echo "clang++ not found (Debian packages clang and libclang-rt-14-dev)"; exit 77
fi
mkdir -p "$out/corpus_$target" "$out/artifacts_$target"
if ! "$cxx" -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$src/ftpserver" \
    "$src"/ftpserver/*.cpp -pthread \
    "$src/tests/ftpserver_fuzz/fuzz_$target.cpp" -o "$out/fuzz_$target" 2>"$out/fuzz_$target.build.log"; then
  if grep -q "libclang_rt.fuzzer\|fuzzer.*not found\|cannot find" "$out/fuzz_$target.build.log"; then
    cat "$out/fuzz_$target.build.log"; echo "libFuzzer runtime missing"; exit 77
  fi
  cat "$out/fuzz_$target.build.log"; exit 1
fi
. "$src/tests/fuzz/fuzz_search.sh"
fuzz_search "$secs" "$out/corpus_$target" 1000
echo "ftpd fuzz_$target: seed $seed, $( [ "$seed" = 0 ] && echo "$secs s" || echo "$runs inputs") ${KARVELLO_FUZZ_FLAGS:-}"
# A whole session input may wait for a few replies and a transfer (about 15 s at worst on a loaded
# machine), so the per-input hang limit is well above that.
# A crash found must fail the test: libFuzzer's own exit code for it (77) would read as "skipped".
# shellcheck disable=SC2086
exec $fixed_layout "$out/fuzz_$target" $search -timeout=30 -rss_limit_mb=2048 -max_len=4096 -error_exitcode=1 \
  -print_final_stats=1 -artifact_prefix="$out/artifacts_$target/" ${KARVELLO_FUZZ_FLAGS:-} \
  "$out/corpus_$target" "$src/tests/ftpserver_fuzz/corpus/$target"
