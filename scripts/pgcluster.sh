#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests and benchmarks: a cluster in a folder of its own,
# listening on a free loopback port only. The role "ostrevan" owns database "ostrevan" and logs
# in from loopback without a password; every other role needs its password (scram-sha-256).
#
#   scripts/pgcluster.sh start FOLDER   creates FOLDER, starts the server, prints its URL
#   scripts/pgcluster.sh stop FOLDER    stops the server and removes FOLDER
#
# Run as root, the server runs as the "postgres" account that Debian's package creates.
set -euo pipefail

command=${1:?start or stop}
folder=${2:?folder}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x $bin/initdb ]] || { echo "PostgreSQL server programs not found" >&2; exit 1; }

as_owner() {
    if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case $command in
start)
    mkdir -p "$folder"
    [[ $(id -u) -eq 0 ]] && chown postgres: "$folder"
    as_owner "$bin/initdb" -D "$folder/data" -U postgres -E UTF8 --locale=C.UTF-8 -A trust \
        >"$folder/initdb.log"
    {
        echo "host ostrevan ostrevan 127.0.0.1/32 trust"
        echo "host all postgres 127.0.0.1/32 trust"
        echo "host all all 127.0.0.1/32 scram-sha-256"
    } | as_owner tee "$folder/data/pg_hba.conf" >/dev/null
    # Another run may take the port between the probe and the start: then the next one is tried.
    port=55432 started=0
    for _ in $(seq 20); do
        while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
        if as_owner "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
            -o "-c listen_addresses=127.0.0.1 -p $port -k $folder -c fsync=off -c max_connections=200" \
            start >/dev/null; then
            started=1
            break
        fi
        port=$((port + 1))
    done
    ((started)) || { echo "The test server did not start: see $folder/server.log" >&2; exit 1; }
    as_owner "$bin/psql" -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
        -c "CREATE ROLE ostrevan LOGIN CREATEROLE" -c "CREATE DATABASE ostrevan OWNER ostrevan" >/dev/null
    echo "postgresql://ostrevan@127.0.0.1:$port/ostrevan"
    ;;
stop)
    if [[ -d $folder/data ]]; then
        as_owner "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$folder"
    ;;
*)
    echo "usage: $0 start|stop FOLDER" >&2
    exit 2
    ;;
esac
