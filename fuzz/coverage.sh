#!/usr/bin/env bash
# Source-line coverage that each fuzz target's corpus (build-fuzz/corpus/<target>/, grown by
# fuzz/run.sh) reaches in the code it is aimed at.  Builds the targets once more with clang's
# coverage mapping in build-fuzz-cov/.  Usage: fuzz/coverage.sh [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
OUT=$ROOT/build-fuzz-cov
# A developer tool (not in dev.sh's packages, so CI does not install it).
command -v llvm-cov >/dev/null && command -v llvm-profdata >/dev/null ||
  { echo "fuzz/coverage.sh needs llvm-cov and llvm-profdata: apt-get install llvm" >&2; exit 2; }
# The files each target is aimed at (the report lists only these).
declare -A AIM=(
  [api_request_fuzz]="server/api/ApiServer.cpp server/api/RequestGuard.cpp server/api/ApiStore.cpp"
  [update_list_fuzz]="game/hotupdate/HotUpdater.cpp game/hotupdate/VersionMgr.cpp"
  [zip_extract_fuzz]="engine/assets/ZipExtract.cpp"
  [backend_reply_fuzz]="game/backend/GameData.cpp game/backend/ReplyReader.cpp game/backend/Records.cpp"
  [prefs_fuzz]="engine/core/PlayerPrefs.cpp"
  [template_json_fuzz]="engine/core/Template.cpp"
  [sp_unpack_fuzz]="engine/sproto/SpPack.cpp"
  [sp_decode_fuzz]="engine/sproto/SpCodec.cpp"
  [packet_splitter_fuzz]="engine/net/PacketSplitter.h"
  [sp_schema_fuzz]="engine/sproto/SpSchema.cpp engine/sproto/SpParser.cpp"
  [table_loader_fuzz]="game/content/ObjectParser.cpp game/content/ConfigItem.cpp engine/xml/Xml.cpp"
)
if [ $# -gt 0 ]; then TARGETS=("$@"); else TARGETS=("${!AIM[@]}"); fi
[ -n "${FUZZ_NO_BUILD:-}" ] || CC=clang CXX=clang++ cmake -S "$ROOT" -B "$OUT" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHIDESEEK_FUZZ=ON -DHIDESEEK_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" "-DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate" >/dev/null
[ -n "${FUZZ_NO_BUILD:-}" ] || cmake --build "$OUT" -j "${FUZZ_JOBS:-6}" --target "${TARGETS[@]}"
for t in "${TARGETS[@]}"; do
  bin=$(find "$OUT/fuzz" "$OUT/bin" -maxdepth 1 -name "$t" -type f 2>/dev/null | head -n 1)
  corpus=$ROOT/build-fuzz/corpus/$t
  [ -d "$corpus" ] || { echo "$t: no corpus (run fuzz/run.sh first)"; continue; }
  LLVM_PROFILE_FILE="$OUT/$t.profraw" "$bin" -runs=0 "$corpus" > "$OUT/$t.cov.log" 2>&1 || true
  llvm-profdata merge -sparse "$OUT/$t.profraw" -o "$OUT/$t.profdata"
  echo "== $t"
  report=$(llvm-cov report "$bin" -instr-profile="$OUT/$t.profdata")
  for f in ${AIM[$t]}; do
    grep -E "(^|/)$f " <<<"$report" | awk -v f="$f" '{ printf "  %-40s lines %s of %s covered (%s)\n", f, $8 - $9, $8, $10 }'
  done
done
