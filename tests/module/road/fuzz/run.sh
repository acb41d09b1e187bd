#!/usr/bin/env bash
# Builds the map reader's fuzz target with clang's libFuzzer and runs it for a
# few seconds on the seed maps.  usage: run.sh BUILD_DIR [SECONDS]
source "$(dirname "$0")/../../../support/fuzz_args.sh" "$@"
srcs=(module/road/map/map_file.cpp module/road/map/map_data.cpp module/road/map/map_records.cpp
      module/road/engine_services.cpp module/base/engine_api.cpp module/base/bounds5.cpp)
flags=(-std=c++20 -O1 -g -Wall -Wextra -Werror -I"$root/module" -I"$root/engine/include")
cd "$root"
clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${srcs[@]}" tests/module/road/fuzz/map_reader_fuzz.cpp -ldl -o "$out/map_reader_fuzz"
cp -f tests/module/road/fuzz/seeds/* data/maps/*.mbd "$out/corpus/" 2>/dev/null || true
"$out/map_reader_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 "$out/corpus"
