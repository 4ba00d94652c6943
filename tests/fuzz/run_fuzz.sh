#!/usr/bin/env bash
# Builds the remote message fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time from a seed corpus of valid packets.
# Usage: run_fuzz.sh SOURCE_DIR WORK_DIR SECONDS
set -euo pipefail
source_dir=$1 work=$2 seconds=$3
mkdir -p "$work/corpus"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$source_dir" $(pkg-config --cflags liblo))
clang++ "${flags[@]}" -o "$work/fuzz_remote_messages" \
  "$source_dir/tests/fuzz/fuzz_remote_messages.cpp" "$source_dir/remote/osc_decoding.cpp" \
  "$source_dir/remote/midi_parser.cpp" $(pkg-config --libs liblo)
# Seeds: a press, a bundle of two, and a MIDI note in running status with a clock byte.
printf '\0/selvio/press\0\0\0,i\0\0\0\0\0\3' >"$work/corpus/press"
printf '\0#bundle\0\0\0\0\0\0\0\0\1\0\0\0\24/selvio/stop\0\0\0\0,i\0\0\0\0\0\1' >"$work/corpus/bundle"
printf '\1\x90\x24\x64\xf8\x25\x64\xf0\x01\xf7' >"$work/corpus/midi"
"$work/fuzz_remote_messages" -max_total_time="$seconds" -max_len=4100 -print_final_stats=1 \
  "$work/corpus"
