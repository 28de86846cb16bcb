#!/usr/bin/env bash
# The codec's fuzz targets through fuzz/run.sh.  Usage: fuzz/sproto/run.sh [seconds per target, default 60]
exec "$(dirname "$0")/../run.sh" "${1:-60}" sp_unpack_fuzz sp_decode_fuzz packet_splitter_fuzz sp_schema_fuzz
