zelt_fuzzer(fuzz_script SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ScriptFuzz.cpp LIBS zelt_script
            DICT ${CMAKE_CURRENT_SOURCE_DIR}/dict/script.dict)
