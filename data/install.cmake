# The rest of the installation tree's layout, and the registry entry an
# installer would make for it (Windows trees only).
if(NOT ZELT_WIN32)
  return()
endif()

# The plug-in looks for its module libraries in dll\ beside data\.
file(MAKE_DIRECTORY ${ZELT_INSTALL_DIR}/dll)

# wineprefix-setup: run by scripts/wine-run after it creates the prefix, and
# again whenever this file is newer than the prefix's stamp. It points the
# uninstall entry at an uninstaller inside the installation tree, quoted as an
# installer writes it; the plug-in takes the folder from it.
string(REPLACE "/" "\\" install_windows "Z:${ZELT_INSTALL_DIR}")
set(ZELT_UNINSTALL_STRING "\"${install_windows}\\uninstall.exe\"")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/wineprefix-setup.in CONTENT [=[
#!/bin/sh
# Made by the build (data/install.cmake): the registry entry of the installation tree.
exec "${ZELT_WINE:-wine}" reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zelt' /v UninstallString /t REG_SZ /d '@ZELT_UNINSTALL_STRING@' /f
]=] @ONLY)
file(COPY_FILE ${CMAKE_BINARY_DIR}/wineprefix-setup.in ${CMAKE_BINARY_DIR}/wineprefix-setup ONLY_IF_DIFFERENT)
file(CHMOD ${CMAKE_BINARY_DIR}/wineprefix-setup
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
