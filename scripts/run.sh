#!/usr/bin/env bash
# Builds Ostrevan and starts it in the working folder ./data (created on first use).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
mkdir -p data
cd data
exec ../build/shell/ostrevan
