# Cross-build for 64-bit ARM (a phone's CPU) with Debian's cross compiler and the arm64 -dev
# packages installed through multiarch.  Programs built here run under qemu-user:
# CMake uses the emulator for tests and for the content tools the build runs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(HS_TRIPLE aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${HS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${HS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${HS_TRIPLE})

# Multiarch: arm64 libraries live in /usr/lib/aarch64-linux-gnu beside the host's; headers in
# /usr/include are shared.  Search programs on the host only, libraries and packages on the target.
set(CMAKE_FIND_ROOT_PATH /usr/${HS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_PREFIX_PATH /usr/lib/${HS_TRIPLE}/cmake)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config must read the arm64 .pc files, never the host's.
# Libraries we build ourselves for arm64 (dev.sh: Bullet without fused multiply-adds) come first.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${HS_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
if(HS_ARM64_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${HS_ARM64_DEPS}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR})
endif()
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# libpq-dev cannot be installed for both architectures at once: link the arm64 run-time library
# against the headers the amd64 package installed (they are the same for every 64-bit target).
set(PostgreSQL_INCLUDE_DIR /usr/include/postgresql CACHE PATH "")
set(PostgreSQL_LIBRARY /usr/lib/${HS_TRIPLE}/libpq.so.5 CACHE FILEPATH "")

# Compiler checks run in their own small projects: hand them the same library folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HS_ARM64_DEPS)
