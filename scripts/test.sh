#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite headless; then runs the
# playback and remote tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the tests
# of the threads that meet lock-free (the engine, the mixer, the queues, the OSC socket, the MIDI
# port's real-time side) and of the played log's writer under ThreadSanitizer, and the fuzz
# targets of tests/fuzz/ for a minute each. SELVIO_WERROR=ON (CI sets it) makes every compiler
# warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
export QT_QPA_PLATFORM=offscreen SELVIO_OUTPUT=sdl SDL_AUDIODRIVER=dummy
jobs=$(nproc)
werror=-DSELVIO_WERROR=${SELVIO_WERROR:-OFF}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror"
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# ctest counts a program with a skipped function as passed: the skips are named apart.
./scripts/skipped_tests.sh build

# Which tests run under each sanitizer is their label, set beside them in tests/CMakeLists.txt.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSELVIO_SANITIZE=ON "$werror"
cmake --build build-sanitize -j"$jobs" --target sanitized_tests
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-sanitize --output-on-failure -L asan
./scripts/skipped_tests.sh build-sanitize

# Set before the build: its tools (the jingles, the pictures) run under the sanitizer too. The
# tests start programs (QProcess forks a threaded process, which then only calls exec).
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$PWD/tests/tsan.supp"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSELVIO_SANITIZE_THREAD=ON "$werror"
cmake --build build-tsan -j"$jobs" --target threaded_tests
ctest --test-dir build-tsan --output-on-failure -L tsan
./scripts/skipped_tests.sh build-tsan

cmake -S tests/fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --output-on-failure
