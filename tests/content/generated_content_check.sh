#!/bin/sh
# The match and form content is written by two generators and committed. Run both on a copy
# of the tree and require byte-equal output, so an edited table or generator cannot ship
# with stale content beside it.
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src/assets" "$src/tools" "$work/"
python3 "$work/tools/matchcontent/generate.py" >/dev/null
python3 "$work/tools/formcontent/generate.py" >/dev/null
if ! diff -r "$src/assets" "$work/assets"; then
  echo "committed content differs from what the generators write: rerun" \
       "tools/matchcontent/generate.py and tools/formcontent/generate.py and commit the result" >&2
  exit 1
fi
