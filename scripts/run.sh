#!/usr/bin/env bash
# Builds Ostrevan and starts it in the working folder ./data (created on first use).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
mkdir -p data
cd data
exec ../build/shell/ostrevan
