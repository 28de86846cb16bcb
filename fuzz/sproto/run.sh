#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + ASan + UBSan) and runs each for a while.
# Usage: fuzz/sproto/run.sh [seconds per target, default 60] [build dir, default build-fuzz]
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_EACH=${1:-60}
OUT=${2:-build-fuzz}
mkdir -p "$OUT/obj"
CXX=${CXX_FUZZ:-clang++}
COMMON=(-std=c++20 -O1 -g -fno-omit-frame-pointer -I.)
# The codec once, instrumented for coverage; then one small link per target.
objs=()
for src in engine/sproto/*.cpp; do
  o="$OUT/obj/$(basename "${src%.cpp}").o"
  "$CXX" "${COMMON[@]}" -fsanitize=fuzzer-no-link,address,undefined -c "$src" -o "$o" &
  objs+=("$o")
done
wait
TARGETS=(sp_unpack_fuzz sp_decode_fuzz packet_splitter_fuzz sp_schema_fuzz)
for t in "${TARGETS[@]}"; do
  "$CXX" "${COMMON[@]}" -fsanitize=fuzzer,address,undefined "fuzz/sproto/$t.cpp" "${objs[@]}" -o "$OUT/$t" &
done
wait
status=0
for t in "${TARGETS[@]}"; do
  echo "== $t (${SECONDS_EACH}s)"
  mkdir -p "$OUT/corpus-$t"
  if ! "$OUT/$t" -max_total_time="$SECONDS_EACH" -max_len=4096 -artifact_prefix="$OUT/" -print_final_stats=1 "$OUT/corpus-$t" \
      > "$OUT/$t.log" 2>&1; then
    status=1
    echo "FAILED: see $OUT/$t.log"
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+ +DONE" "$OUT/$t.log" | tail -n 2 || true
done
exit $status
