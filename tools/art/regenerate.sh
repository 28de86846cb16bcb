#!/bin/sh
# Regenerates every model the art tools make (characters, test fixtures, props, the house), then
# the templates and the match scene that use them.  The outputs are committed; the build and the
# tests never run this.  Props and the house are modelled in Debian's blender:
#   apt-get install -y --no-install-recommends blender python3-numpy
#   tools/art/regenerate.sh
set -e
cd "$(dirname "$0")/../.."
BLENDER="${BLENDER:-blender}"
python3 tools/art/characters.py
python3 tools/art/fixtures.py
"$BLENDER" -b --factory-startup -P tools/art/props/build_props.py -- assets/GameRes/3D/Models/Props tools/art/props/colliders.json
"$BLENDER" -b --factory-startup -P tools/art/level/build_house.py -- assets/GameRes/3D/Models/Level
python3 tools/matchcontent/generate.py
