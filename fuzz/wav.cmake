zelt_fuzzer(fuzz_wav SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WavFuzz.cpp LIBS zelt_wav)
