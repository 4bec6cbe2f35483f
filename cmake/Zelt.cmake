# Settings and helpers shared by both build trees.
#
# ZELT_WIN32   a Windows tree: mingw-w64 i686 (build/win32, the deliverables as
#              shipped) or x86_64 (build/win64, the same sources for machines
#              that run only 64-bit Wine); deliverables, Windows-side tests, tools
# ZELT_WIN64   the x86_64 one of them
# ZELT_NATIVE  the Linux tree (portable units, their tests, benchmarks, fuzzers)
# ZELT_SDL     the Linux tree's SDL2 halves and the zelt program (not the fuzz tree)

if(WIN32)
  set(ZELT_WIN32 ON)
  set(ZELT_NATIVE OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(ZELT_WIN64 ON)
    set(ZELT_WINE_ARCH win64)
  else()
    set(ZELT_WIN64 OFF)
    set(ZELT_WINE_ARCH win32)
  endif()
else()
  set(ZELT_WIN32 OFF)
  set(ZELT_WIN64 OFF)
  set(ZELT_NATIVE ON)
endif()

add_compile_options(-Wall -Wextra)
# The native and Windows trees are warning-free and stay so: a warning fails
# the build. The fuzz tree (clang, sanitizers) keeps warnings as warnings.
option(ZELT_WERROR "Treat warnings as errors (not in the fuzz tree)" ON)
if(ZELT_WERROR AND NOT ZELT_FUZZ)
  add_compile_options(-Werror)
endif()

# An include names the folder its header lives in, from one of three roots:
# the engine's headers from engine/ ("core/Log.h", "scene/lang/usVM.h"), the
# module contract and what the engine shares with the module libraries from
# sdk/ ("ZeltModule.h", "PictureCopy.h"), both added by zelt_core; every other
# header from the checkout's root ("hosts/Aimp2.h", "toolbar/resource.h",
# "tests/support/TempDir.h"). No folder of its own is on any include path, so
# same-named headers (four resource.h) never stand for one another.
include_directories(${PROJECT_SOURCE_DIR})

if(ZELT_WIN32)
  # One file per deliverable: no runtime DLL beside it.
  set(ZELT_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${ZELT_STATIC_RUNTIME}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${ZELT_STATIC_RUNTIME} -Wl,--enable-stdcall-fixup")
  set(CMAKE_SHARED_LIBRARY_PREFIX "")
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501 WINVER=0x0501)
  set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

  # Windows programs run under Wine through the harness; the prefix lives in the build tree.
  set(ZELT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run --arch ${ZELT_WINE_ARCH}
      --prefix ${ZELT_WINE_PREFIX})

  # GoogleTest for this target, built from the sources Debian ships.
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(ZELT_GTEST_LIBS gtest gmock)
else()
  # The Linux program's window, GL context, keys and sound (SDL2 over the
  # system's libGL, not OSMesa). Not in the fuzz tree.
  if(NOT ZELT_FUZZ)
    find_package(SDL2 CONFIG)
    set(OpenGL_GL_PREFERENCE GLVND)
    find_package(OpenGL)
    if(NOT SDL2_FOUND OR NOT TARGET OpenGL::GL)
      message(FATAL_ERROR "The Linux program needs SDL2 and libGL (scripts/bootstrap installs libsdl2-dev)")
    endif()
    set(ZELT_SDL ON)
  endif()
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
  set(ZELT_GTEST_LIBS GTest::gtest GTest::gmock Threads::Threads)
  include(GoogleTest)
endif()

# zelt_test(NAME SOURCES src... [LIBS lib...] [NO_MAIN])
# One GoogleTest program. Natively each test case becomes a CTest test; on the
# win32 tree the program is one CTest test run under Wine by the harness.
# zelt_test(NAME SOURCES... [LIBS...] [NO_MAIN] [NO_PCH] [SUITES suite...])
# A GoogleTest program. Natively each case is a CTest case; on a Windows tree
# the program is one CTest case, or one per test suite named in SUITES (so
# long suites run side by side).
function(zelt_test name)
  cmake_parse_arguments(ZT "NO_MAIN;NO_PCH" "" "SOURCES;LIBS;SUITES" ${ARGN})
  add_executable(${name} ${ZT_SOURCES})
  target_link_libraries(${name} PRIVATE ${ZT_LIBS} ${ZELT_GTEST_LIBS})
  if(NOT ZT_NO_MAIN)
    # tests/support/TestMain.cpp: GoogleTest's main with file logging off.
    target_link_libraries(${name} PRIVATE zelt_testmain)
    # The shared precompiled header, unless the program's own floating-point
    # flags differ from the one it was made with (NO_PCH).
    if(NOT ZT_NO_PCH)
      target_precompile_headers(${name} REUSE_FROM zelt_testmain)
    endif()
  endif()
  if(ZELT_WIN32 AND ZT_SUITES)
    foreach(suite ${ZT_SUITES})
      add_test(NAME ${ZELT_WINE_ARCH}.${name}.${suite} COMMAND ${name} --gtest_brief=1 "--gtest_filter=${suite}.*")
      set_tests_properties(${ZELT_WINE_ARCH}.${name}.${suite} PROPERTIES TIMEOUT 300)
    endforeach()
  elseif(ZELT_WIN32)
    add_test(NAME ${ZELT_WINE_ARCH}.${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${ZELT_WINE_ARCH}.${name} PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# zelt_own_wine_prefix(TEST...): each test runs in a Wine prefix of its own
# (a copy of the tree's, see scripts/wine-run): tests that point the
# installation's registry entry at trees of their own, or make the player's one
# "Winamp v1.x" window, run side by side instead of one after another.
function(zelt_own_wine_prefix)
  foreach(t ${ARGN})
    string(REPLACE "${ZELT_WINE_ARCH}." "" own "${t}")
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "ZELT_WINE_PREFIX_NAME=${own}")
  endforeach()
endfunction()

# zelt_zeltc_check(NAME SCRIPT [TIMEOUT seconds] [ARGS -Dvar=value...])
# A CMake script that runs the built zeltc as the tree runs its programs. It
# gets ZELTC, EMULATOR (the Wine harness on a Windows tree, "|" between its
# words) and ROOT_PREFIX ("Z:" on a Windows tree, where Wine sees the Linux
# root as drive Z:), then the ARGS.
function(zelt_zeltc_check name script)
  cmake_parse_arguments(ZZ "" "TIMEOUT" "ARGS" ${ARGN})
  string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  set(root_prefix "")
  if(ZELT_WIN32)
    set(root_prefix "Z:")
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DZELTC=$<TARGET_FILE:zeltc> "-DEMULATOR=${emulator}"
                   -DROOT_PREFIX=${root_prefix} ${ZZ_ARGS} -P ${script})
  if(ZZ_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ZZ_TIMEOUT})
  endif()
endfunction()

# The installation tree, laid out by the build as an installer would:
# vis_Zelt.dll at its root beside data\ and dll\ (win32), the same folders for
# the native tools. Everything under data/ in the source tree is copied there.
set(ZELT_INSTALL_DIR ${CMAKE_BINARY_DIR}/install)

# zelt_install_target(TARGET [DEST subdir]): copies a built binary into the
# installation tree after every build of it.
function(zelt_install_target target)
  cmake_parse_arguments(ZI "" "DEST" "" ${ARGN})
  set(dest ${ZELT_INSTALL_DIR})
  if(ZI_DEST)
    set(dest ${ZELT_INSTALL_DIR}/${ZI_DEST})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dest}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${target}> ${dest}/)
endfunction()
