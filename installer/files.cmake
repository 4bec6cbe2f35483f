# Run at build time by the installer's target (cmake -P): lists what the
# installation tree holds now and writes the include that zelt.nsi reads, then
# runs makensis when the installer is missing or older than any input.
#
#   -DTREE=<installation tree> -DBAND64=<folder with a 64-bit band, or empty>
#   -DSETUPFILES=<setup-files.exe> -DSCRIPT=<zelt.nsi> -DTARGET=x86-unicode|amd64-unicode
#   -DINCLUDE=<include to write> -DOUT=<zelt-setup.exe> -DMAKENSIS=<makensis>

# NSIS reads "$" as the start of a variable in paths it writes to: a file name
# keeps it as "$$" there (the source paths of File are read as they are).
function(nsis_path out path)
  string(REPLACE "$" "$$" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

set(lines "; Written by installer/files.cmake from ${TREE}: do not edit.\n")
set(inputs ${SCRIPT} ${SETUPFILES} ${CMAKE_CURRENT_LIST_FILE})

# data\ and dll\: every file, except what the plug-in itself writes at run time
# (preferences, log, screenshots): those belong to whoever ran it.
file(GLOB_RECURSE tree_files LIST_DIRECTORIES false RELATIVE ${TREE} ${TREE}/data/* ${TREE}/dll/*)
list(SORT tree_files)
list(FILTER tree_files EXCLUDE REGEX "^data/(prefs\\.txt|log\\.txt|screen[0-9][0-9][0-9]\\.[A-Za-z]+)$")
string(APPEND lines "!macro ZeltStageFiles\n")
set(last_dir "-")
foreach(f ${tree_files})
  get_filename_component(dir ${f} DIRECTORY)
  if(NOT dir STREQUAL last_dir)
    string(REPLACE "/" "\\" win_dir "${dir}")
    nsis_path(win_dir "${win_dir}")
    string(APPEND lines "  SetOutPath \"$PLUGINSDIR\\stage\\${win_dir}\"\n")
    set(last_dir ${dir})
  endif()
  string(APPEND lines "  File \"${TREE}/${f}\"\n")
  list(APPEND inputs ${TREE}/${f})
endforeach()
string(APPEND lines "!macroend\n")

# The AIMP2 plug-ins: one component each, whatever aimp\ holds.
file(GLOB aimp_files LIST_DIRECTORIES false RELATIVE ${TREE}/aimp ${TREE}/aimp/*.dll)
list(SORT aimp_files)
list(LENGTH aimp_files aimp_count)
string(APPEND lines "!define ZELT_AIMP_COUNT ${aimp_count}\n!macro ZeltAimpSections\n")
set(i 0)
foreach(f ${aimp_files})
  set(src "${TREE}/aimp/${f}")
  nsis_path(name "${f}")
  string(APPEND lines "  Section \"${name}\" SecAimp${i}\n"
                      "    \${If} $AimpDir != \"\"\n"
                      "      SetOutPath \"$AimpDir\\Plugins\"\n"
                      "      File \"${src}\"\n"
                      "      StrCpy $AimpInstalled 1\n"
                      "    \${EndIf}\n"
                      "  SectionEnd\n")
  list(APPEND inputs ${TREE}/aimp/${f})
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND lines "!macroend\n!macro ZeltAimpAnySelected\n  StrCpy $0 0\n")
set(i 0)
foreach(f ${aimp_files})
  string(APPEND lines "  \${If} \${SectionIsSelected} \${SecAimp${i}}\n    StrCpy $0 1\n  \${EndIf}\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND lines "!macroend\n!macro ZeltAimpRemove FOLDER\n")
foreach(f ${aimp_files})
  nsis_path(name "${f}")
  string(APPEND lines "  Delete \"\${FOLDER}\\${name}\"\n")
endforeach()
string(APPEND lines "!macroend\n")

# The single files, by the names the build gives them.
foreach(pair "VIS;vis_Zelt.dll" "BAND;toolbar/MarloDeskband.dll" "CONFIG;toolbar/PlintheConfig.exe")
  list(GET pair 0 key)
  list(GET pair 1 rel)
  if(NOT EXISTS ${TREE}/${rel})
    message(FATAL_ERROR "the installation tree has no ${rel}: build the deliverables first")
  endif()
  string(APPEND lines "!define ZELT_${key} \"${TREE}/${rel}\"\n")
  list(APPEND inputs ${TREE}/${rel})
endforeach()
if(BAND64 AND EXISTS ${BAND64}/MarloDeskband.dll AND EXISTS ${BAND64}/PlintheConfig.exe)
  string(APPEND lines "!define ZELT_BAND64_DIR \"${BAND64}\"\n")
  list(APPEND inputs ${BAND64}/MarloDeskband.dll ${BAND64}/PlintheConfig.exe)
  message(STATUS "zelt-setup: with the 64-bit desk band from ${BAND64}")
elseif(BAND64)
  message(STATUS "zelt-setup: no 64-bit desk band in ${BAND64} (build the win64 tree first to include it)")
endif()
string(APPEND lines "!define ZELT_SETUPFILES \"${SETUPFILES}\"\n")

# Written only when it changes, so an unchanged tree does not remake the installer.
set(old "")
if(EXISTS ${INCLUDE})
  file(READ ${INCLUDE} old)
endif()
if(NOT old STREQUAL lines)
  file(WRITE ${INCLUDE} "${lines}")
endif()

set(stale FALSE)
if(NOT EXISTS ${OUT})
  set(stale TRUE)
else()
  foreach(f ${INCLUDE} ${inputs})
    if(${f} IS_NEWER_THAN ${OUT})
      set(stale TRUE)
      break()
    endif()
  endforeach()
endif()
if(stale)
  execute_process(COMMAND ${MAKENSIS} -V2 -NOCD -DZELT_TARGET=${TARGET} -DZELT_FILES=${INCLUDE}
                          -DZELT_OUTFILE=${OUT}.part ${SCRIPT}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "makensis failed (${rc})")
  endif()
  file(RENAME ${OUT}.part ${OUT})
  message(STATUS "zelt-setup: made ${OUT}")
endif()
