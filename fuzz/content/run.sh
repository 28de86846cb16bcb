#!/usr/bin/env bash
# Builds the table-loader fuzz target with clang (libFuzzer + ASan + UBSan) and runs it.
# Usage: fuzz/content/run.sh [seconds, default 60] [build dir, default build-fuzz-content]
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_RUN=${1:-60}
OUT=${2:-build-fuzz-content}
mkdir -p "$OUT/corpus"
CXX=${CXX_FUZZ:-clang++}
"$CXX" -std=c++20 -O1 -g -fno-omit-frame-pointer -I. -fsanitize=fuzzer,address,undefined \
  fuzz/content/table_loader_fuzz.cpp engine/xml/Xml.cpp game/content/ConfigItem.cpp game/content/ObjectParser.cpp \
  game/shell/GameLogger.cpp game/shell/StringFormat.cpp engine/core/Log.cpp -lpugixml -lpthread -o "$OUT/table_loader_fuzz"
# Seed with the shipped tables.
cp assets/NormalCfg/* "$OUT/corpus/" 2>/dev/null || true
"$OUT/table_loader_fuzz" -max_total_time="$SECONDS_RUN" -max_len=8192 -artifact_prefix="$OUT/" -print_final_stats=1 \
  -dict=fuzz/content/xml.dict "$OUT/corpus" 2>&1 | tail -n 12
