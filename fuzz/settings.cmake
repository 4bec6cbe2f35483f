zelt_fuzzer(fuzz_settings SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/SettingsFuzz.cpp LIBS zelt_core)
