#!/usr/bin/env bash
# Builds every libFuzzer target with clang (coverage instrumentation, ASan, UBSan) in build-fuzz/
# and runs each from its seed corpus with its dictionary, printing executions per second and
# edge coverage.  Usage: fuzz/run.sh [seconds per target, default 120] [target ...]
# Seeds live in fuzz/<area>/corpus/<target>/ and dictionaries in fuzz/<area>/<target>.dict; the
# working corpus grows in build-fuzz/corpus/<target>/ and crashes land in build-fuzz/crash-<target>-*.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_EACH=${1:-120}
shift || true
OUT=$ROOT/build-fuzz
ALL=(api_request_fuzz update_list_fuzz zip_extract_fuzz backend_reply_fuzz prefs_fuzz template_json_fuzz
  sp_unpack_fuzz sp_decode_fuzz packet_splitter_fuzz sp_schema_fuzz table_loader_fuzz)
[ $# -gt 0 ] && TARGETS=("$@") || TARGETS=("${ALL[@]}")
# FUZZ_NO_BUILD=1 runs what is built (several runs side by side must not configure at once).
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$OUT" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHIDESEEK_FUZZ=ON -DHIDESEEK_BENCH=OFF >/dev/null
  cmake --build "$OUT" -j "${FUZZ_JOBS:-6}" --target "${TARGETS[@]}"
fi
status=0
for t in "${TARGETS[@]}"; do
  bin=$(find "$OUT/fuzz" "$OUT/bin" -maxdepth 1 -name "$t" -type f 2>/dev/null | head -n 1)
  area=$(dirname "$(grep -l "$t" fuzz/*/CMakeLists.txt | head -n 1)")
  mkdir -p "$OUT/corpus/$t"
  [ -d "$area/corpus/$t" ] && cp -n "$area/corpus/$t"/* "$OUT/corpus/$t/" 2>/dev/null || true
  dict=()
  [ -f "$area/$t.dict" ] && dict=(-dict="$area/$t.dict")
  echo "== $t (${SECONDS_EACH}s)"
  if ! "$bin" -max_total_time="$SECONDS_EACH" -max_len="${FUZZ_MAX_LEN:-8192}" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$OUT/crash-$t-" -print_final_stats=1 "${dict[@]}" "$OUT/corpus/$t" > "$OUT/$t.log" 2>&1; then
    status=1
    echo "FAILED: see $OUT/$t.log"
  fi
  edges=$(grep -oE 'Loaded [0-9]+ modules +\(([0-9]+) inline 8-bit counters' "$OUT/$t.log" | grep -oE '\([0-9]+' | tr -d '(' | awk '{s += $1} END {print s}')
  execs=$(grep -oE '^stat::number_of_executed_units: [0-9]+' "$OUT/$t.log" | grep -oE '[0-9]+$' || echo 0)
  cov=$(grep -oE 'cov: [0-9]+' "$OUT/$t.log" | tail -n 1 | grep -oE '[0-9]+' || echo 0)
  ft=$(grep -oE 'ft: [0-9]+' "$OUT/$t.log" | tail -n 1 | grep -oE '[0-9]+' || echo 0)
  rate=$(grep -oE '^stat::average_exec_per_sec: +[0-9]+' "$OUT/$t.log" | grep -oE '[0-9]+$' || echo 0)
  echo "$t: $execs runs, $rate execs/s, edges covered $cov of ${edges:-?}, features $ft"
done
exit $status
