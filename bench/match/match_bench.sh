#!/usr/bin/env bash
# A measured CLI run: whole headless matches played by the bot, simulated clock seconds per CPU
# second and peak memory, per mode.  Usage: bench/match/match_bench.sh [build dir] [seeds]
# (MODES="random hide" limits the modes).
set -euo pipefail
build=${1:-build}
seeds=${2:-5}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
for mode in ${MODES:-random escape butcher multiplay singleton hide}; do
  total_clock=0
  total_cpu=0
  peak=0
  for seed in $(seq 1 "$seeds"); do
    out=$( { /usr/bin/time -f "TIME %U %S %M" "$build/bin/hideseek" --headless --autoplay --mode "$mode" --seed "$seed" \
              --data-dir "$data" 2>&1 >/dev/null | grep '^TIME'; } 2>&1; "$build/bin/hideseek" --headless --autoplay \
              --mode "$mode" --seed "$seed" --data-dir "$data" 2>/dev/null | grep '^match' )
    clock=$(grep -o 'clock=[0-9]*' <<<"$out" | cut -d= -f2)
    read -r _ user sys mem < <(grep '^TIME' <<<"$out")
    total_clock=$((total_clock + clock))
    total_cpu=$(awk -v a="$total_cpu" -v u="$user" -v s="$sys" 'BEGIN{print a+u+s}')
    [ "$mem" -gt "$peak" ] && peak=$mem
  done
  awk -v m="$mode" -v c="$total_clock" -v t="$total_cpu" -v p="$peak" -v n="$seeds" \
    'BEGIN{printf "%-8s %d matches: %d clock s in %.2f CPU s = %.0f simulated s per CPU s, peak %.1f MB\n", m, n, c, t, c/t, p/1024}'
done
