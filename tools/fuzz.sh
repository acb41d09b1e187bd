# Sourced by tools/fuzz-check and tools/fuzz-long: the fuzz build and what its
# targets list (fuzz/targets/NAME, written by kv_fuzz in cmake/kv.cmake).

# kv_fuzz_build DIR: the fuzz targets, built with clang's libFuzzer in DIR.
kv_fuzz_build() {
  local dir=$1
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_FUZZ=ON -DKV_TESTS=OFF -DKV_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$dir" --target fuzz
}

# kv_fuzz_read FILE: sets bin, max_len, runs, regressions and seeds (an array)
# from a target's list.
kv_fuzz_read() {
  bin="" max_len="" runs="" regressions="" seeds=()
  local key value
  while IFS='=' read -r key value; do
    case "$key" in
      bin) bin=$value ;;
      max_len) max_len=$value ;;
      runs) runs=$value ;;
      regressions) regressions=$value ;;
      seed) seeds+=("$value") ;;
    esac
  done <"$1"
}

# kv_fuzz_add_seeds DIR: the target's seeds into DIR, numbered, since seeds
# of different folders may share a name.
kv_fuzz_add_seeds() {
  local i=0 f
  mkdir -p "$1"
  for f in "${seeds[@]}"; do
    i=$((i + 1))
    cp -f "$f" "$1/seed$i-$(basename "$f")"
  done
}

# kv_fuzz_fresh_corpus DIR: DIR holds exactly the target's seeds.
kv_fuzz_fresh_corpus() {
  rm -rf "$1"
  kv_fuzz_add_seeds "$1"
}

# Engine log lines go to standard output; libFuzzer reports on standard error.
# Without -reload=0 libFuzzer rereads its corpus folder on a timer.
kv_fuzz_options=(-timeout=10 -close_fd_mask=1 -print_final_stats=1 -reload=0)
# A fixed run also needs fixed addresses: libFuzzer learns from the values
# the target compares, pointers among them.
kv_fuzz_fixed=()
if setarch -R true 2>/dev/null; then kv_fuzz_fixed=(setarch -R); fi
