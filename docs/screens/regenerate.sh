#!/usr/bin/env bash
# Regenerates the screenshots in this folder from the game itself, rendered in a real window:
# under the display there is, else Xvfb, else SDL's offscreen driver.
#   docs/screens/regenerate.sh [build-dir]
# HIDESEEK=path runs another build of the game program.
# Shots: the consent form on a fresh start, the main screen, a match in third person (a hider,
# mode "escape") and in first person (a hunter, mode "butcher") at 16:9 (1280x720) and at the
# 20:9 of most phones (1600x720), plus the renderer's own test scene from the render benchmark.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$ROOT/docs/screens
BUILD=${1:-$ROOT/build}
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" --target hideseek render_bench >/dev/null

GAME=${HIDESEEK:-$BUILD/bin/hideseek}

windowed() {
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${SDL_VIDEODRIVER:-}" ]; then
    "$@"
  elif command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1600x900x24" "$@"
  else
    SDL_VIDEODRIVER=offscreen "$@"
  fi
}

DATA=$(mktemp -d)
trap 'rm -rf "$DATA"' EXIT
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
game() { # game <data-dir> <png> <frames> [args...]
  local data=$1 png=$2 frames=$3
  shift 3
  rm -f "$OUT/$png"
  # The program's exit code says how the game went (an autoplayed match cut short reports so);
  # what counts here is the picture.
  windowed "$GAME" --data-dir "$data" --screenshot "$OUT/$png" --frames "$frames" "$@" >"$data/run.log" 2>&1 || true
  if [ -s "$OUT/$png" ]; then
    echo "wrote docs/screens/$png"
  else
    echo "failed: docs/screens/$png (hideseek $*), see:" >&2
    tail -5 "$data/run.log" >&2
    status=1
  fi
}
status=0

# A form: the consent prompt of the login form, on a first start.
mkdir -p "$DATA/first"
game "$DATA/first" form_login.png 60

# The main screen: consent given earlier, so the login form goes straight to the main screen.
mkdir -p "$DATA/main"
printf '{"FirstGame":{"i":1},"Privacy":{"i":1}}\n' >"$DATA/main/prefs.json"
game "$DATA/main" main_screen.png 150

# A match seen by a hider (third person) and by a hunter (first person).
mkdir -p "$DATA/hider" "$DATA/hunter"
printf '{"FirstGame":{"i":1},"Privacy":{"i":1}}\n' | tee "$DATA/hider/prefs.json" >"$DATA/hunter/prefs.json"
game "$DATA/hider" match_third_person.png 300 --mode escape --autoplay --seed 7
game "$DATA/hunter" match_first_person.png 1500 --mode butcher --autoplay --seed 7
mkdir -p "$DATA/hider20" "$DATA/hunter20"
printf '{"FirstGame":{"i":1},"Privacy":{"i":1}}\n' | tee "$DATA/hider20/prefs.json" >"$DATA/hunter20/prefs.json"
game "$DATA/hider20" match_third_person_20x9.png 300 --mode escape --autoplay --seed 7 --size 1600x720
game "$DATA/hunter20" match_first_person_20x9.png 1500 --mode butcher --autoplay --seed 7 --size 1600x720

# The renderer's own match-like test scene (floor, walls, props, characters, HUD).
if windowed "$BUILD/bench/render_bench" --dump-frame "$OUT/renderer_test_scene.png" >/dev/null 2>&1; then
  echo "wrote docs/screens/renderer_test_scene.png"
else
  echo "failed: docs/screens/renderer_test_scene.png" >&2
  status=1
fi
exit $status
