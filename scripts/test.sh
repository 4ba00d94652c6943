#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite headless; then runs the
# playback tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets
# of tests/fuzz/ for a minute each.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
export QT_QPA_PLATFORM=offscreen SELVIO_OUTPUT=sdl SDL_AUDIODRIVER=dummy
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

sanitized=(test_property test_playback test_audio_player test_audio_engine test_press_stall test_mixer test_lockfree test_sound_cache test_loudness_playback test_remote)
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSELVIO_SANITIZE=ON
cmake --build build-sanitize -j"$jobs" --target "${sanitized[@]}"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-sanitize --output-on-failure -R "^($(IFS='|'; echo "${sanitized[*]}"))\$"

cmake -S tests/fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --output-on-failure
