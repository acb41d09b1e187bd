#!/usr/bin/env bash
# Builds the sound decoders' fuzz target with clang's libFuzzer and runs it
# for a few seconds on the seed sounds.  usage: run.sh BUILD_DIR [SECONDS]
source "$(dirname "$0")/../../../support/fuzz_args.sh" "$@"
srcs=(engine/snd/sound_file.cpp engine/snd/decoder.cpp)
flags=(-std=c++20 -O1 -g -Wall -Wextra -Werror -I"$root/engine" -I"$root/engine/include")
cd "$root"
clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  "${srcs[@]}" tests/engine/snd/fuzz/sound_decoder_fuzz.cpp $(pkg-config --libs vorbisfile) -o "$out/sound_decoder_fuzz"
cp -f tests/engine/snd/fuzz/seeds/* "$out/corpus/" 2>/dev/null || true
"$out/sound_decoder_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 "$out/corpus"
