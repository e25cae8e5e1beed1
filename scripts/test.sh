#!/usr/bin/env bash
# Builds Ostrevan with its tests and runs them all twice: as built for use (build/), then under
# AddressSanitizer with leak detection and UndefinedBehaviorSanitizer (build-asan/), where any
# report fails its test. The two builds run one after the other, each with every core.
#
#   scripts/test.sh                 both runs
#   scripts/test.sh --sanitize      the sanitizer build and run alone
#   scripts/test.sh --no-sanitize   the plain build and run alone
#
# Extra arguments after the option go to ctest (e.g. -R tst_main).
#
# The data-layer tests run twice, on the SQLite files of a folder and on a PostgreSQL server:
# a throwaway server (scripts/pgcluster.sh) is started for the run and stopped at its end. To
# use a server of your own instead, set OSTREVAN_TEST_PG to its URL (a database the login may
# create schemas in).
set -euo pipefail
cd "$(dirname "$0")/.."

plain=1 sanitized=1
case ${1:-} in
--sanitize) plain=0; shift ;;
--no-sanitize) sanitized=0; shift ;;
esac

seconds() { date +%s; }
run() { # FOLDER [ctest arguments]: runs the tests of one build folder
    local folder=$1; shift
    (cd "$folder" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@")
}

scripts/deps.sh
if [[ -z ${OSTREVAN_TEST_PG:-} ]]; then
    cluster=$(mktemp -d -u /tmp/ostrevan-pg.XXXXXX)
    trap 'scripts/pgcluster.sh stop "$cluster"' EXIT
    OSTREVAN_TEST_PG=$(scripts/pgcluster.sh start "$cluster")
    export OSTREVAN_TEST_PG
    echo "Test server: $OSTREVAN_TEST_PG"
fi

if ((plain)); then
    start=$(seconds)
    scripts/build.sh
    run build "$@"
    echo "Plain build and tests: $(($(seconds) - start)) s"
fi
if ((sanitized)); then
    start=$(seconds)
    scripts/build.sh --sanitize
    run build-asan "$@"
    echo "Sanitizer build and tests: $(($(seconds) - start)) s"
fi
