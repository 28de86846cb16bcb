#!/usr/bin/env bash
# One entry point for every developer task: installs what is missing, builds, then runs,
# tests or benchmarks.  Usage: ./dev.sh run [game args] | test [--sanitize|--tsan] | bench | cross-arm64
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

PACKAGES=(cmake g++ pkg-config clang libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev fonts-wqy-microhei fonts-material-design-icons-iconfont libgl-dev libgles-dev libegl-dev xvfb xauth
  libstb-dev libglm-dev libbullet-dev librecast-dev libluajit2-5.1-dev lua-cjson lua-lpeg lua-socket lua-bit32
  lua-cjson-dev lua-lpeg-dev lua-socket-dev nlohmann-json3-dev libpugixml-dev libzip-dev zipcmp zipmerge ziptool
  libssl-dev libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev libfmt-dev curl postgresql libpq-dev nginx-light libtinygltf-dev python3 libdeflate-dev)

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

# The arm64 cross-build: Debian's cross compiler, qemu to run what it builds, and the arm64
# version of every library package above (multiarch: they install beside the amd64 ones).
CROSS_TOOLS=(crossbuild-essential-arm64 qemu-user qemu-user-binfmt libopengl-dev:arm64)
install_arm64() {
  dpkg --print-foreign-architectures | grep -qx arm64 || {
    echo "dev.sh: adding the arm64 architecture"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" dpkg --add-architecture arm64
  }
  local saved=("${PACKAGES[@]}")
  PACKAGES=("${CROSS_TOOLS[@]}")
  for p in "${saved[@]}"; do
    case "$p" in
      # libpq-dev does not install beside its amd64 self (it would replace it): the arm64 build
      # links the arm64 run-time library with the shared headers (cmake/toolchain-arm64.cmake).
      libpq-dev) PACKAGES+=("libpq5:arm64") ;;
      *-dev) PACKAGES+=("$p:arm64") ;;
    esac
  done
  install_missing  # it updates the package lists first, which a new architecture needs
  PACKAGES=("${saved[@]}")
}

# Debian's arm64 Bullet is compiled with fused multiply-adds, which round differently from the
# x86-64 build's separate operations: a match would drift apart.  Build the same source (Debian's
# source package) for arm64 with every operation rounded, into build-arm64-deps/.
arm64_bullet() {
  local deps=$ROOT/build-arm64-deps
  [ -f "$deps/prefix/lib/pkgconfig/bullet.pc" ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "dev.sh: adding Debian's source package lists (for Bullet's source)"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        "${sudo[@]}" tee /etc/apt/sources.list.d/hideseek-deb-src.sources >/dev/null
    else
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        "${sudo[@]}" tee /etc/apt/sources.list.d/hideseek-deb-src.list >/dev/null
    fi
    "${sudo[@]}" apt-get update -qq || true
  fi
  rm -rf "$deps/src" && mkdir -p "$deps/src"
  (cd "$deps/src" && apt-get source --download-only -qq bullet >/dev/null)
  tar xf "$deps"/src/bullet_*.orig.tar.* -C "$deps/src"
  local flags="-ffp-contract=off"
  cmake -S "$deps"/src/bullet3-* -B "$deps/build" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-arm64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DBUILD_SHARED_LIBS=ON \
    -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON -DCMAKE_INSTALL_PREFIX="$deps/prefix" >/dev/null
  cmake --build "$deps/build" -j "$(njobs)" >/dev/null
  cmake --install "$deps/build" >/dev/null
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
  cross-arm64)
    # The game for a phone's CPU: cross-built, then its unit suites and the recorded matches run
    # under qemu.
    install_missing
    install_arm64
    arm64_bullet
    configure build-arm64 -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-arm64.cmake" \
      -DHS_ARM64_DEPS="$ROOT/build-arm64-deps/prefix" -DHIDESEEK_BENCH=OFF
    cmake --build build-arm64 -j "$(njobs)"
    cd build-arm64
    ctest --output-on-failure -j "$(njobs)" -L unit
    ctest --output-on-failure -R 'MatchRun\.TheSameSeed'
    # Across architectures: how many recorded x86-64 matches this build plays the same (Debian's
    # arm64 Recast/Detour still fuses multiply-adds, so some differ; see docs/android.md).
    same=0 total=0
    while read -r mode seed line; do
      case "$mode" in ''|'#'*) continue ;; esac
      d=$(mktemp -d)
      got=$(qemu-aarch64 bin/hideseek --headless --autoplay --mode "$mode" --seed "$seed" --data-dir "$d" 2>/dev/null |
            grep -o 'match mode=.*' | head -1)
      rm -rf "$d"
      total=$((total + 1))
      [ "$got" = "$line" ] && same=$((same + 1))
    done < "$ROOT/tests/data/match_lines.txt"
    echo "cross-arm64: $same of $total recorded x86-64 matches played the same on arm64"
    ;;
  *)
    echo "usage: ./dev.sh run [args] | test [--sanitize|--tsan] | bench | cross-arm64" >&2
    exit 2
    ;;
esac
