# The shipped pack drawn natively through the engine's scene objects (the rig
# of tests/pack): its frame time per scene at 512 x 512 on OSMesa (llvmpipe),
# the engine's share and the modules' drawing (pack_bench), and pictures of
# every scene, fade and overlay with figures on their brightness
# (pack_preview OUTDIR).
if(TARGET zelt_packrig)
  get_property(pack_deps GLOBAL PROPERTY ZELT_PACK_DEPS)
  zelt_benchmark(pack_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackBench.cpp LIBS zelt_packrig)
  add_executable(pack_preview ${CMAKE_CURRENT_LIST_DIR}/PackPreview.cpp)
  target_link_libraries(pack_preview PRIVATE zelt_packrig)
  foreach(t pack_bench pack_preview)
    target_compile_definitions(${t} PRIVATE ZELT_INSTALL_TREE="${ZELT_INSTALL_DIR}")
    add_dependencies(${t} ${pack_deps})
  endforeach()
endif()
