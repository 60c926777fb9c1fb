#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
# The exit status is that of ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh
cmake -S . -B build -DKDX_WERROR=ON
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure
