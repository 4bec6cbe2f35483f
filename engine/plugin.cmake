# vis_Zelt.dll: the engine's lifecycle and render window over the subsystem
# libraries, behind the one export Winamp calls. zelt_engine holds everything
# but the entry, so tests can drive the engine in their own process.
if(ZELT_WIN32)
  add_library(zelt_engine STATIC core/Zelt_win32.cpp)
  target_link_libraries(zelt_engine PUBLIC
    zelt_ui zelt_scenegl zelt_render zelt_scene zelt_net zelt_script zelt_sound zelt_glerror zelt_core)

  add_library(vis_Zelt SHARED core/VisZelt_win32.cpp core/vis_Zelt.def)
  target_link_libraries(vis_Zelt PRIVATE zelt_engine zelt_hosts)
  zelt_install_target(vis_Zelt)
endif()
