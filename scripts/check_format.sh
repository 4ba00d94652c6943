#!/usr/bin/env bash
# Fails when a C++ file in the repository differs from .clang-format, naming each such file.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --style=file --dry-run -Werror
