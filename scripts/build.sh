#!/usr/bin/env bash
# Configures and builds Ostrevan. scripts/run.sh and scripts/test.sh both build through here, so
# the two share one configuration and whichever runs second finds its work already done.
#
#   scripts/build.sh              build/: the program, its tools, tests and benchmarks
#   scripts/build.sh --sanitize   build-asan/: the same without benchmarks, under
#                                 AddressSanitizer and UndefinedBehaviorSanitizer
# Both builds treat every compiler warning as an error.
set -euo pipefail
cd "$(dirname "$0")/.."

folder=build
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREVAN_WERROR=ON)
if [[ ${1:-} == --sanitize ]]; then
    folder=build-asan
    # Unoptimised code keeps every access the sanitizers check; benchmarks measure nothing here.
    options=(-DCMAKE_BUILD_TYPE=Debug -DOSTREVAN_SANITIZE=ON -DOSTREVAN_BUILD_BENCH=OFF
             -DOSTREVAN_WERROR=ON)
fi

scripts/deps.sh
cmake -S . -B "$folder" -G Ninja "${options[@]}" >/dev/null
cmake --build "$folder" -j"$(nproc)"
