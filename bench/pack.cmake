# Frame time of each scene of the shipped pack: the engine's share and the
# module libraries' drawing, at 512 x 512 on OSMesa (llvmpipe).
if(TARGET zelt_module_core)
  zelt_benchmark(pack_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackBench.cpp
    LIBS zelt_scene zelt_sound zelt_render ${CMAKE_DL_LIBS})
  target_compile_definitions(pack_bench PRIVATE ZELT_INSTALL_TREE="${ZELT_INSTALL_DIR}")
  add_dependencies(pack_bench zelt_modules zelt_data)
  if(TARGET zelt_textures)
    add_dependencies(pack_bench zelt_textures)
  endif()
endif()
