# The scene machine and compiler against Lua 5.4 (Debian's liblua5.4-dev),
# measured in the same run.
find_path(LUA54_INCLUDE lua.h PATHS /usr/include/lua5.4 NO_DEFAULT_PATH)
find_library(LUA54_LIB NAMES lua5.4)
if(LUA54_INCLUDE AND LUA54_LIB)
  zelt_benchmark(scene_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneBench.cpp LIBS zelt_scene ${LUA54_LIB})
  target_include_directories(scene_bench PRIVATE ${LUA54_INCLUDE})
  target_compile_definitions(scene_bench PRIVATE ZELT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
