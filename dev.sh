#!/usr/bin/env bash
# One entry point for every developer task: installs what is missing, builds, then runs,
# tests or benchmarks.  Usage: ./dev.sh run [game args] | test [--sanitize|--tsan] | bench
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

PACKAGES=(cmake g++ pkg-config clang libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev fonts-wqy-microhei libgl-dev libgles-dev libegl-dev xvfb xauth
  libstb-dev libglm-dev libbullet-dev librecast-dev libluajit2-5.1-dev lua-cjson lua-lpeg lua-socket lua-bit32
  lua-cjson-dev lua-lpeg-dev lua-socket-dev nlohmann-json3-dev libpugixml-dev libzip-dev zipcmp zipmerge ziptool
  libssl-dev libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev libfmt-dev curl postgresql libpq-dev nginx-light libtinygltf-dev)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "dev.sh: installing ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq || true
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

njobs() { nproc 2>/dev/null || echo 2; }

configure() { # configure <dir> [cmake args]
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

build() { # build <dir> [cmake args]: everything, tests and benchmarks included
  configure "$@"
  cmake --build "$1" -j "$(njobs)"
}

# What playing needs: the game, the server program and the packed content; no tests or benchmarks.
GAME_TARGETS=(hideseek hideseek-server hs_content)

cmd=${1:-run}; shift || true
case "$cmd" in
  run)
    install_missing
    configure build
    cmake --build build -j "$(njobs)" --target "${GAME_TARGETS[@]}"
    exec ./build/bin/hideseek "$@"
    ;;
  test)
    install_missing
    if [ "${1:-}" = "--sanitize" ]; then
      # Every suite that runs without a display, under AddressSanitizer (with its leak check) and
      # UndefinedBehaviorSanitizer.  A developer command: too slow for CI's two cores.
      build build-sanitize -DHIDESEEK_SANITIZE=ON -DHIDESEEK_BENCH=OFF
      cd build-sanitize
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --output-on-failure -L 'unit|integration' -j "$(njobs)"
    elif [ "${1:-}" = "--tsan" ]; then
      # The suites with threads (sockets, web, hot update, backend, scripting) under ThreadSanitizer.
      tsan_suites=(hs_net_unit_tests hs_net_integration_tests test_web test_hotupdate test_hotupdate_integration
        test_hotupdate_panel test_backend_client test_backend_embedded test_backend_road hs_script_test
        hs_scripting_tests hs_scripting_integration_tests)
      cmake -S "$ROOT" -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHIDESEEK_TSAN=ON -DHIDESEEK_BENCH=OFF >/dev/null
      cmake --build build-tsan -j "$(njobs)" --target hideseek-server hs_content "${tsan_suites[@]}"
      failed=()
      for t in "${tsan_suites[@]}"; do
        echo "== $t"
        TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ./build-tsan/bin/"$t" || failed+=("$t")
      done
      [ ${#failed[@]} -eq 0 ] || { echo "dev.sh: failed under ThreadSanitizer: ${failed[*]}" >&2; exit 1; }
    else
      build build
      cd build
      ctest --output-on-failure -j "$(njobs)"
    fi
    ;;
  bench)
    install_missing
    build build
    for b in build/bench/*; do
      [ -x "$b" ] || continue
      echo "== $(basename "$b")"
      "$b" "$@"
    done
    # Measured CLI runs (whole programs rather than Google Benchmark loops).
    for s in bench/*/*.sh; do
      [ -x "$s" ] || continue
      echo "== $s"
      "$s" build
    done
    ;;
  *)
    echo "usage: ./dev.sh run [args] | test [--sanitize|--tsan] | bench" >&2
    exit 2
    ;;
esac
