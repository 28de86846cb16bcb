include(GoogleTest)

# hs_test(<name> SOURCES ... LIBS ... [LABEL unit|integration|screenshot])
# One GoogleTest executable, registered with ctest under the given label.
function(hs_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  # A suite whose files are still being written is left out (with a warning) instead of
  # breaking everyone's configure.
  set(_present "")
  foreach(src ${T_SOURCES})
    if(IS_ABSOLUTE ${src})
      set(_path ${src})
    else()
      set(_path ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(EXISTS ${_path})
      list(APPEND _present ${src})
    else()
      message(WARNING "test ${name}: ${src} is missing; the suite is left out")
      return()
    endif()
  endforeach()
  if(NOT _present)
    message(WARNING "test ${name} has no sources; left out")
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  # A cross-build's tests run the programs they start through the same emulator as themselves.
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " _emulator)
    target_compile_definitions(${name} PRIVATE HS_RUN_PREFIX="${_emulator} ")
  endif()
  target_compile_definitions(${name} PRIVATE
    HS_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    HS_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    HS_SHARE_DIR="${HIDESEEK_SHARE_DIR}")
  # A hung test fails after two minutes instead of stalling the whole run.
  # Under an emulator everything runs several times slower.
  set(_timeout 120)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(_timeout 900)
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${_timeout} DISCOVERY_TIMEOUT 60)
endfunction()

# hs_bench(<name> SOURCES ... LIBS ...)
function(hs_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# hs_library(<name> SOURCES ... LIBS ...)
# A static library that is always linked whole, so the component types it registers with
# HS_REGISTER_COMPONENT are never dropped by the linker.  Link to <name> as usual.
function(hs_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_objs STATIC ${L_SOURCES})
  target_include_directories(${name}_objs PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}_objs PUBLIC ${L_LIBS})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_objs>")
endfunction()

# hs_fuzz(<name> SOURCES ... LIBS ...)
# A libFuzzer target; built only with HIDESEEK_FUZZ under clang (see fuzz/run.sh), into fuzz/.
function(hs_fuzz name)
  if(NOT HIDESEEK_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

# hs_match_libs(<out>)
# The libraries the match scene's components come from, as the game links them (those that exist
# in this configuration): for suites and benchmarks that load the real match scene.
function(hs_match_libs out)
  set(libs hs_game_match)
  foreach(lib hs_game_forms hs_game_shell hs_game_startup hs_game_content hs_game_screens hs_game_backend hs_game_net
              hs_game_hotupdate hs_assets hs_audio hs_physics hs_nav hs_anim hs_fx hs_camera hs_ui hs_input hs_tween)
    if(TARGET ${lib})
      list(APPEND libs ${lib})
    endif()
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
