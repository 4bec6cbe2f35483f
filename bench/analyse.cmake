# The analyser per block against its baseline: two 512-point complex
# transforms by KissFFT (Debian's libkissfft-dev), in the same binary.
find_package(kissfft CONFIG REQUIRED COMPONENTS SHARED float)
zelt_benchmark(bench_analyse SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/AnalyseBench.cpp
               LIBS zelt_sound kissfft::kissfft-float)
