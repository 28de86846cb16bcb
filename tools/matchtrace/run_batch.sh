#!/usr/bin/env bash
# Plays N seeds of every mode headless with the bot, a trace per run, at most JOBS at a time,
# then summarises the traces.  Usage: tools/matchtrace/run_batch.sh [seeds] [build dir] [jobs] [out dir]
# The content comes from the build dir's share/hideseek (so a copy of a build plays as built).
set -euo pipefail
seeds=${1:-100}
build=${2:-build}
jobs=${3:-6}
out=${4:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$build" && pwd)/bin/hideseek
content=$(cd "$build" && pwd)/share/hideseek
mkdir -p "$out"
export bin out content
run() {
  mode=$1 seed=$2
  data=$(mktemp -d)
  "$bin" --headless --autoplay --mode "$mode" --seed "$seed" --data-dir "$data" --content-dir "$content" --trace "$out/$mode-$seed.jsonl" \
    2>/dev/null | grep '^match' | sed "s/^/seed=$seed /" >>"$out/lines.txt" || echo "seed=$seed mode=$mode failed" >>"$out/lines.txt"
  rm -rf "$data"
}
export -f run
for mode in random escape butcher multiplay singleton hide; do
  for seed in $(seq 1 "$seeds"); do echo "$mode $seed"; done
done | xargs -P "$jobs" -n 2 bash -c 'run "$@"' _
echo "traces in $out"
python3 "$here/summarise.py" "$out"/*.jsonl
