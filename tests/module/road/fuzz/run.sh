#!/usr/bin/env bash
# Builds the map reader's fuzz target with clang's libFuzzer, replays the seed
# maps and the regression inputs, then fuzzes from the seeds with a fixed seed
# and a fixed number of runs, so the same tree gives the same verdict.
# usage: run.sh BUILD_DIR [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../../.." && pwd)"
out="${1:?usage: run.sh BUILD_DIR [RUNS]}"
runs="${2:-20000}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
srcs=(module/road/map/map_file.cpp module/road/map/map_data.cpp module/road/map/map_records.cpp
      module/road/engine_services.cpp module/frame/engine_api.cpp module/frame/bounds5.cpp)
flags=(-std=c++20 -O1 -g -Wall -Wextra -Werror -I"$root/module" -I"$root/engine/include")
cd "$root"
clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${srcs[@]}" "$here/map_reader_fuzz.cpp" -ldl -o "$out/map_reader_fuzz"
# A fresh corpus each time: what an earlier run added must not change this one.
rm -rf "$out/corpus" "$out/artifacts"
mkdir -p "$out/corpus" "$out/artifacts"
cp -f "$here"/seeds/* data/maps/*.mbd "$out/corpus/"
opts=(-max_len=65536 -timeout=10 -artifact_prefix="$out/artifacts/")
"$out/map_reader_fuzz" "${opts[@]}" -runs=0 "$out/corpus" "$here/regressions"
"$out/map_reader_fuzz" "${opts[@]}" -seed=1 -runs="$runs" "$out/corpus"
