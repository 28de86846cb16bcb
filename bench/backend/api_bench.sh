#!/usr/bin/env bash
# Backend throughput against an anchor in the same run: nginx answering a fixed 200 on the same
# cores, then one hideseek-server --api node on SQLite (returning-guest login, new-guest login,
# record_record with the WAL size watched), then three nodes on PostgreSQL behind nginx with the
# deploy configuration.  16 clients (hs_api_load, on other cores), every request signed.
#   bench/backend/api_bench.sh [build-dir]
# Environment: BENCH_SECONDS (per run, 20), BENCH_RECORD_SECONDS (60), SERVER_CORES (0,1),
# PG_CORES (the cores of the PostgreSQL run: database, nodes and nginx; default SERVER_CORES),
# CLIENT_CORES (2,3), PG_SYNCHRONOUS_COMMIT (off: like the SQLite node, which syncs at checkpoints
# rather than every commit, a commit survives a killed node but not a lost machine; "on" to flush
# every commit to disk).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
SECS=${BENCH_SECONDS:-20}
RECORD_SECS=${BENCH_RECORD_SECONDS:-60}
SERVER_CORES=${SERVER_CORES:-0,1}
PG_CORES=${PG_CORES:-$SERVER_CORES}
CLIENT_CORES=${CLIENT_CORES:-2,3}
PG_SYNCHRONOUS_COMMIT=${PG_SYNCHRONOUS_COMMIT:-off}
SQLITE_RECORD_RATE=${SQLITE_RECORD_RATE:-}  # with BENCH_PARTS=pg: the SQLite figure to compare with
BENCH_PARTS=${BENCH_PARTS:-anchor sqlite pg}
LOAD="taskset -c $CLIENT_CORES $BUILD/bench/hs_api_load --clients 16"
WORK=$(mktemp -d /tmp/hs_api_bench_XXXXXX)
chmod 755 "$WORK"
PIDS=()
cleanup() {
  # TERM first: an nginx master killed outright leaves its workers running.
  for p in "${PIDS[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  sleep 0.5
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  [ -n "${PGBIN:-}" ] && [ -d "$WORK/pg" ] && $AS_PG "$PGBIN/pg_ctl" -D "$WORK/pg" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])' 2>/dev/null ||
  echo $((20000 + RANDOM % 20000)); }
wait_port() { for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0; sleep 0.1; done; return 1; }
start_node() { # start_node <cores> <config>: sets NODE_PORT (not in a subshell, so cleanup knows the pid)
  NODE_PORT=$(free_port)
  taskset -c "$1" "$BUILD/bin/hideseek-server" --api --api-port "$NODE_PORT" --api-config "$2" \
    >"$WORK/node-$NODE_PORT.log" 2>&1 &
  PIDS+=($!)
  wait_port "$NODE_PORT"
}

part() { [[ " $BENCH_PARTS " == *" $1 "* ]]; }
rate() { sed -n 's/.*req_per_s=\([0-9]*\).*/\1/p' <<<"$1"; }

if part anchor; then
echo "== anchor: nginx fixed 200 on cores $SERVER_CORES"
ANCHOR_PORT=$(free_port)
mkdir -p "$WORK/anchor"
cat >"$WORK/anchor/nginx.conf" <<CONF
worker_processes 2;
pid $WORK/anchor/nginx.pid;
error_log $WORK/anchor/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $WORK/anchor/body; proxy_temp_path $WORK/anchor/proxy;
  fastcgi_temp_path $WORK/anchor/fcgi; uwsgi_temp_path $WORK/anchor/uwsgi; scgi_temp_path $WORK/anchor/scgi;
  keepalive_requests 1000000;
  server { listen 127.0.0.1:$ANCHOR_PORT; location / { return 200 '{"code":1}'; } }
}
CONF
taskset -c "$SERVER_CORES" nginx -p "$WORK/anchor" -c "$WORK/anchor/nginx.conf" -g 'daemon off;' &
PIDS+=($!)
wait_port "$ANCHOR_PORT"
ANCHOR=$($LOAD --port "$ANCHOR_PORT" --kind fixed --seconds "$SECS")
echo "$ANCHOR"
kill -QUIT "${PIDS[-1]}"; wait "${PIDS[-1]}" 2>/dev/null || true
fi

RECORD="req_per_s=$SQLITE_RECORD_RATE"
if part sqlite; then
echo "== one node on SQLite, cores $SERVER_CORES"
cat >"$WORK/sqlite.json" <<CONF
{"db": "$WORK/api.db", "min_record_seconds": 0, "records_per_day": 100000, "uid_rate": 0,
 "address_rate": 0, "new_guests_per_hour": 0}
CONF
start_node "$SERVER_CORES" "$WORK/sqlite.json"
PORT=$NODE_PORT
# The WAL size, sampled every half second through all three runs.
( while :; do s=$(stat -c %s "$WORK/api.db-wal" 2>/dev/null || echo 0); echo "$s"; sleep 0.5; done ) >"$WORK/wal.txt" &
WATCH=$!
PIDS+=($WATCH)
LOGIN=$($LOAD --port "$PORT" --kind login --seconds "$SECS"); echo "$LOGIN"
NEW=$($LOAD --port "$PORT" --kind new-guest --seconds "$SECS"); echo "$NEW"
RECORD_FROM=$(wc -l <"$WORK/wal.txt")
RECORD=$($LOAD --port "$PORT" --kind record --seconds "$RECORD_SECS"); echo "$RECORD"
kill "$WATCH"
WALMAX=$(sort -n "$WORK/wal.txt" | tail -1)
RECORDWAL=$(tail -n +"$((RECORD_FROM + 1))" "$WORK/wal.txt" | sort -n | tail -1)
echo "WAL: largest $((WALMAX / 1024)) KB over the three runs, $((RECORDWAL / 1024)) KB during record_record" \
  "($(wc -l <"$WORK/wal.txt") samples); database $(( $(stat -c %s "$WORK/api.db") / 1048576 )) MB"
[ -n "${ANCHOR:-}" ] && awk -v a="$(rate "$ANCHOR")" -v l="$(rate "$LOGIN")" \
  'BEGIN { printf "returning-guest login = %.2f x the nginx anchor\n", l / a }'
fi

part pg || exit 0

echo "== three nodes on PostgreSQL behind nginx, cores $PG_CORES, synchronous_commit=$PG_SYNCHRONOUS_COMMIT"
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | tail -1)
AS_PG=""
if [ "$(id -u)" -eq 0 ]; then AS_PG="runuser -u nobody --"; chown nobody "$WORK"; fi
PGPORT=$(free_port)
$AS_PG "$PGBIN/initdb" -D "$WORK/pg" -U hs --auth=trust -E UTF8 >/dev/null
taskset -c "$PG_CORES" $AS_PG "$PGBIN/pg_ctl" -D "$WORK/pg" -l "$WORK/pg.log" -w \
  -o "-p $PGPORT -k $WORK -c listen_addresses=127.0.0.1 -c max_connections=200 -c shared_buffers=256MB -c synchronous_commit=$PG_SYNCHRONOUS_COMMIT" start >/dev/null
$AS_PG "$PGBIN/psql" -q -h 127.0.0.1 -p "$PGPORT" -U hs -d postgres -c 'CREATE DATABASE hideseek'
cat >"$WORK/pg.json" <<CONF
{"db": "postgresql://hs@127.0.0.1:$PGPORT/hideseek", "db_connections": 8, "trusted_proxies": ["127.0.0.1"],
 "min_record_seconds": 0, "records_per_day": 100000, "uid_rate": 0, "address_rate": 0,
 "new_guests_per_hour": 0}
CONF
NODES=()
for _ in 1 2 3; do start_node "$PG_CORES" "$WORK/pg.json"; NODES+=("$NODE_PORT"); done
LB_PORT=$(free_port)
mkdir -p "$WORK/lb" "$WORK/update"
awk -v prefix="$WORK/lb" -v port="$LB_PORT" -v nodes="${NODES[*]}" -v upd="$WORK/update" '
  !/# site/ { print; next }
  $1 == "pid" { print "pid " prefix "/nginx.pid;"; next }
  $1 == "error_log" { print "error_log " prefix "/error.log warn;"; next }
  $1 ~ /_temp_path$/ { print $1 " " prefix "/" $1 ";"; next }
  $1 == "limit_req_zone" { print "limit_req_zone $binary_remote_addr zone=hs_rate:10m rate=1000000r/s;"; next }
  $1 == "listen" { print "listen 127.0.0.1:" port ";"; next }
  $1 == "alias" { print "alias " upd "/;"; next }
  $1 == "server" { if (!done) { n = split(nodes, p, " "); for (i = 1; i <= n; i++) print "server 127.0.0.1:" p[i] ";"; done = 1 } next }
  { print }' "$ROOT/deploy/nginx.conf" | sed 's/limit_conn hs_conn 64;/limit_conn hs_conn 1000;/' >"$WORK/lb/nginx.conf"
taskset -c "$PG_CORES" nginx -p "$WORK/lb" -c "$WORK/lb/nginx.conf" -g 'daemon off;' &
PIDS+=($!)
wait_port "$LB_PORT"
PGREC=$($LOAD --port "$LB_PORT" --kind record --seconds "$SECS"); echo "$PGREC"
[ -n "$(rate "$RECORD")" ] && awk -v s="$(rate "$RECORD")" -v p="$(rate "$PGREC")" \
  'BEGIN { printf "3 nodes on PostgreSQL = %.2f x one SQLite node\n", p / s }'
exit 0
