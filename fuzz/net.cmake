zelt_fuzzer(fuzz_net SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/NetFuzz.cpp LIBS zelt_net
            DICT ${CMAKE_CURRENT_SOURCE_DIR}/dict/net.dict)
