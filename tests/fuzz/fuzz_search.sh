# Sourced by the fuzz run scripts: sets $search (libFuzzer's options for the search) and
# $fixed_layout (a command prefix, or empty) from KARVELLO_FUZZ_SEED and KARVELLO_FUZZ_RUNS.
# Usage: fuzz_search <seconds> <corpus folder> <default number of inputs>
# Seed 0: a random search for <seconds>. Any other seed: the same search every run, a fixed number
# of inputs from the committed seeds alone (<seconds> twice over only bounds a slow machine).
fuzz_search() {
  seed=${KARVELLO_FUZZ_SEED:-1}
  runs=${KARVELLO_FUZZ_RUNS:-$3}
  fixed_layout=""
  if [ "$seed" = 0 ]; then
    search="-max_total_time=$1"
    return
  fi
  # Nothing left from an earlier run: the work folder is emptied and not read back during the run
  # (-reload=0), so what the run tries follows from the seed only.
  rm -rf "$2"
  mkdir -p "$2"
  search="-seed=$seed -runs=$runs -reload=0 -max_total_time=$(($1 * 2))"
  # The same mutations need the same compared values: Qt's hashes get a fixed seed, and addresses
  # a fixed layout where the kernel lets the process ask for one.
  export QT_HASH_SEED=0
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed_layout="setarch $(uname -m) -R"
  fi
}
