# The scene compiler and machine on arbitrary scene sources, started from a
# small corpus of real scenes.
zelt_fuzzer(fuzz_scene SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneFuzz.cpp LIBS zelt_scene
            CORPUS ${CMAKE_CURRENT_BINARY_DIR}/scene_corpus)
target_compile_definitions(fuzz_scene PRIVATE
  ZELT_NATIVE_FILE="${CMAKE_SOURCE_DIR}/data/native.zelt"
  ZELT_FUZZ_MODULE_ROOT="${CMAKE_SOURCE_DIR}/tests/scene/fixtures/")
# The corpus starts from the test fixtures; libFuzzer adds what it finds.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/scene_corpus)
file(GLOB scene_seeds ${CMAKE_SOURCE_DIR}/tests/scene/fixtures/*.zelt)
file(COPY ${scene_seeds} DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/scene_corpus)
