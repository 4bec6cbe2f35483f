# The scene compiler and machine on arbitrary scene sources, started from the
# shipped and test scenes. The module headers they name come from the shipped
# module library and the test fixtures (the shipped header wins a clash).
set(fuzz_modules ${CMAKE_CURRENT_BINARY_DIR}/scene_modules/)
file(GLOB fixture_headers ${CMAKE_SOURCE_DIR}/tests/scene/fixtures/dll/*.zelt)
file(COPY ${fixture_headers} DESTINATION ${fuzz_modules}dll)
file(GLOB shipped_headers ${CMAKE_SOURCE_DIR}/modules/headers/*.zelt)
file(COPY ${shipped_headers} DESTINATION ${fuzz_modules}dll)
zelt_fuzzer(fuzz_scene SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneFuzz.cpp LIBS zelt_scene
            DICT ${CMAKE_CURRENT_LIST_DIR}/dict/scene.dict)
target_compile_definitions(fuzz_scene PRIVATE
  ZELT_NATIVE_FILE="${CMAKE_SOURCE_DIR}/data/native.zelt"
  ZELT_FUZZ_MODULE_ROOT="${fuzz_modules}")
