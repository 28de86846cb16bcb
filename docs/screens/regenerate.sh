#!/usr/bin/env bash
# Regenerates the screenshots in this folder from the game itself, rendered in a real window:
# under the display there is, else Xvfb, else SDL's offscreen driver.
#   docs/screens/regenerate.sh [build-dir]
# HIDESEEK=path runs another build of the game program; JOBS=N shots at once (default 4);
# ONLY=REGEX remakes only the pictures whose names match (the others stay).
# Shots (each its own data folder, so they run side by side):
#   form_LoginForm_1280x720.png        the login form's consent prompt on a first start
#   main_screen_1280x720.png           the main screen (also at 2400x1080, and in English)
#   form_NAME_1280x720.png             every other form, opened over the main screen
#   form_NAME_english_1280x720.png     the settings and prop shop forms in English
#   match_MODE_VIEW_WxH.png            a match of every mode, third and first person, at 16:9
#                                      (1280x720) and at the 20:9 of most phones (2400x1080)
#   renderer_test_scene.png            the render benchmark's own scene
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$ROOT/docs/screens
BUILD=${1:-$ROOT/build}
JOBS=${JOBS:-4}
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" --target hideseek render_bench hs_content >/dev/null

GAME=${HIDESEEK:-$BUILD/bin/hideseek}
MODES="random escape butcher multiplay singleton hide"
FORMS=$(cd "$ROOT/assets/Builtin/UIForms" && ls -- *.prefab | sed 's/\.prefab$//')

windowed() {
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${SDL_VIDEODRIVER:-}" ]; then
    "$@"
  elif command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 2400x1080x24" "$@"
  else
    SDL_VIDEODRIVER=offscreen "$@"
  fi
}

DATA=$(mktemp -d)
trap 'rm -rf "$DATA"' EXIT
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# One shot: shot <png> <consented:0|1> <frames> [args...]; its own data folder under $DATA.
shot() {
  local png=$1 consented=$2 frames=$3
  shift 3
  local data=$DATA/${png%.png}
  mkdir -p "$data"
  # Consent given earlier: the login form goes straight to the main screen.
  [ "$consented" = 1 ] && printf '{"FirstGame":{"i":1},"Privacy":{"i":1}}\n' >"$data/prefs.json"
  rm -f "$OUT/$png"
  # The program's exit code says how the game went (an autoplayed match cut short reports so);
  # what counts here is the picture.
  windowed "$GAME" --data-dir "$data" --screenshot "$OUT/$png" --frames "$frames" "$@" >"$data/run.log" 2>&1 || true
  if [ -s "$OUT/$png" ]; then
    echo "wrote docs/screens/$png"
  else
    echo "failed: docs/screens/$png (hideseek $*), see:" >&2
    tail -5 "$data/run.log" >&2
    return 1
  fi
}

# Every shot, one line each: png consented frames args...
list() {
  echo "form_LoginForm_1280x720.png 0 60"
  echo "main_screen_1280x720.png 1 150"
  echo "main_screen_2400x1080.png 1 150 --size 2400x1080"
  echo "main_screen_english_1280x720.png 1 150 --lang 2"
  for f in SettingForm PropForm; do
    echo "form_${f}_english_1280x720.png 1 150 --form $f --lang 2"
  done
  for f in $FORMS; do
    [ "$f" = LoginForm ] || echo "form_${f}_1280x720.png 1 150 --form $f"
  done
  # 30 s of match time or more: past the hiding time of every mode, so the hunt is on (in
  # multiplay 35 s, when the first-person view no longer faces a wall).
  for size in 1280x720 2400x1080; do
    for m in $MODES; do
      local frames=900
      [ "$m" = multiplay ] && frames=1050
      for v in third first; do
        echo "match_${m}_${v}_${size}.png 1 $frames --mode $m --autoplay --seed 7 --view $v --size $size"
      done
    done
  done
}

# Pictures this script no longer writes go (on a whole run).
[ -n "${ONLY:-}" ] || find "$OUT" -maxdepth 1 -name '*.png' ! -name renderer_test_scene.png -delete

export -f shot windowed
export DATA OUT GAME
status=0
list | grep -E -- "^(${ONLY:-.*})" | xargs -P "$JOBS" -L 1 bash -c 'shot "$@"' _ || status=1

# The renderer's own match-like test scene (floor, walls, props, characters, HUD).
if [ -n "${ONLY:-}" ] && ! [[ renderer_test_scene.png =~ ^($ONLY) ]]; then
  :
elif windowed "$BUILD/bench/render_bench" --dump-frame "$OUT/renderer_test_scene.png" >/dev/null 2>&1; then
  echo "wrote docs/screens/renderer_test_scene.png"
else
  echo "failed: docs/screens/renderer_test_scene.png" >&2
  status=1
fi
exit $status
