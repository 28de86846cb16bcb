#!/usr/bin/env bash
# Writes tests/data/match_lines.txt: the match line of a few seeds per mode, as the given build
# (default: build/) plays them.  Run it on the reference build (x86-64) after a change of rules or
# content; every other build, the arm64 one under qemu included, must then play the same lines.
#   tools/matchlines/record.sh [BUILD_DIR] [SEEDS...]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}; shift || true
seeds=("$@"); [ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3)
out=tests/data/match_lines.txt
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
{
  echo "# mode seed line — written by tools/matchlines/record.sh from $(uname -m); do not edit by hand"
  for mode in random escape butcher multiplay singleton hide; do
    for seed in "${seeds[@]}"; do
      line=$("$build/bin/hideseek" --headless --autoplay --mode "$mode" --seed "$seed" --data-dir "$tmp/$mode-$seed" 2>/dev/null |
             grep -o 'match mode=[^ ]* camp=[0-9]* result=[a-z]* clock=[0-9]* captures=[0-9]*' | head -1)
      echo "$mode $seed $line"
    done
  done
} > "$out"
echo "wrote $out"
