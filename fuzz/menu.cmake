zelt_fuzzer(fuzz_menu SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MenuFuzz.cpp LIBS zelt_uitext zelt_core)
