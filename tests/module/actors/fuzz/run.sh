#!/usr/bin/env bash
# Builds the make builder's fuzz target with clang's libFuzzer against the
# engine libraries of a CMake build (default: build/ at the top, as ./check
# makes it) and runs it for a few seconds on the seeds.
# usage: run.sh OUT_DIR [SECONDS [CMAKE_BUILD_DIR]]
set -euo pipefail
root="$(cd "$(dirname "$0")/../../../.." && pwd)"
out="${1:?usage: run.sh OUT_DIR [SECONDS [CMAKE_BUILD_DIR]]}"
seconds="${2:-20}"
build="$(cd "${3:-$root/build}" && pwd)"
mkdir -p "$out/corpus"
out="$(cd "$out" && pwd)"
srcs=(module/actors/truck_model.cpp module/actors/truck_wheels.cpp module/actors/make_files.cpp
      module/base/engine_api.cpp module/base/item_lock.cpp module/base/text_util.cpp)
flags=(-std=c++20 -O1 -g -Wall -Wextra -Werror -I"$root/module" -I"$root/engine/include"
       -DKV_SOURCE_DIR="\"$root\"" -DKV_BUILD_LIB_DIR="\"$build/lib\"")
cd "$root"
clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${srcs[@]}" tests/module/actors/fuzz/truck_model_fuzz.cpp -L"$build/lib" -lvxshared -Wl,-rpath,"$build/lib" \
  -ldl -o "$out/truck_model_fuzz"
cp -f tests/module/actors/fuzz/seeds/* "$out/corpus/"
ASAN_OPTIONS=detect_leaks=0 "$out/truck_model_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 "$out/corpus"
