#!/bin/sh
# Regenerates every model the art tools make, then the templates that use them.  The outputs are
# committed; the build and tests never run this.
#   tools/art/regenerate.sh
set -e
here=$(dirname "$0")
python3 "$here/characters.py"
python3 "$here/fixtures.py"
python3 "$here/../matchcontent/generate.py"
