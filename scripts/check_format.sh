#!/usr/bin/env bash
# Fails when a C++ file in the repository differs from .clang-format, or has a line over its 100
# columns outside a "clang-format off" table (clang-format leaves comments as they are written),
# naming each such file and line.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --style=file --dry-run -Werror
git ls-files -z '*.cpp' '*.h' | xargs -0 python3 -c '
import sys
too_long = []
for name in sys.argv[1:]:
    table = False
    for number, line in enumerate(open(name, encoding="utf-8").read().splitlines(), 1):
        table = (table or "clang-format off" in line) and "clang-format on" not in line
        if len(line) > 100 and not table:
            too_long.append(f"{name}:{number}: {len(line)} columns")
print(*too_long, sep="\n", file=sys.stderr)
sys.exit(1 if too_long else 0)'
