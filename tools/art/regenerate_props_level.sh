#!/bin/sh
# Regenerates the prop models, the house model and the match scene that places them.
# Needs Debian's blender and python3-numpy:
#   apt-get install -y --no-install-recommends blender python3-numpy
set -e
cd "$(dirname "$0")/../.."
BLENDER="${BLENDER:-blender}"
"$BLENDER" -b --factory-startup -P tools/art/props/build_props.py -- assets/GameRes/3D/Models/Props tools/art/props/colliders.json
"$BLENDER" -b --factory-startup -P tools/art/level/build_house.py -- assets/GameRes/3D/Models/Level
python3 tools/matchcontent/generate.py
