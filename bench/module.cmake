# Single module instances drawn at 512 x 512 on OSMesa (llvmpipe), each
# library loaded as the engine loads it: the cost of WARP's passes, COLORMAP's
# stops and FEEDBACK beside them (module_bench).
get_property(module_targets GLOBAL PROPERTY ZELT_MODULE_TARGETS)
if(module_targets AND TARGET zelt_scenegl)
  get_property(module_dir TARGET zelt_module_core PROPERTY LIBRARY_OUTPUT_DIRECTORY)
  zelt_benchmark(module_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModuleBench.cpp
                 LIBS zelt_scenegl OSMesa ${CMAKE_DL_LIBS})
  target_include_directories(module_bench PRIVATE ${PROJECT_SOURCE_DIR}/sdk)
  target_compile_definitions(module_bench PRIVATE ZELT_MODULE_DIR="${module_dir}")
  add_dependencies(module_bench zelt_modules)
endif()
