#!/usr/bin/env bash
# Fails when a shell script does not pass shellcheck, or the end-to-end test's Python differs from
# black's format or does not pass flake8 (both at the C++ code's 100 columns).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t shell_scripts < <(git ls-files '*.sh' .ci/run)
shellcheck "${shell_scripts[@]}"
mapfile -t python_files < <(git ls-files '*.py')
black --quiet --check --line-length 100 "${python_files[@]}"
# E203 (space before ':' in a slice) is black's own style, which pycodestyle disputes.
flake8 --max-line-length 100 --extend-ignore E203 "${python_files[@]}"
