#!/usr/bin/env bash
# The table loader's fuzz target through fuzz/run.sh.  Usage: fuzz/content/run.sh [seconds, default 60]
exec "$(dirname "$0")/../run.sh" "${1:-60}" table_loader_fuzz
