#!/usr/bin/env bash
# Builds the world directory readers' fuzz target with clang's libFuzzer and
# runs it for a few seconds on the seeds (the sample world's files, each
# behind the byte that picks its reader).  usage: run.sh BUILD_DIR [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
out="${1:?usage: run.sh BUILD_DIR [SECONDS]}"
seconds="${2:-20}"
mkdir -p "$out/corpus"
out="$(cd "$out" && pwd)"
srcs=(module/world/map_files.cpp module/world/sector_files.cpp engine/zsm/gdata_file.cpp)
flags=(-std=c++20 -O1 -g -Wall -Wextra -Werror -I"$root/module" -I"$root/engine/include" -I"$root/engine")
cd "$root"
clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${srcs[@]}" tests/module/world/fuzz/world_readers_fuzz.cpp -o "$out/world_readers_fuzz"
cp -f tests/module/world/fuzz/seeds/* "$out/corpus/"
"$out/world_readers_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 "$out/corpus"
