# The compiler's output kept still: every scene of the pack and every fixture
# scene is dumped with zeltc (its code listing, or its error text) and the
# SHA-256 of what it printed, with its exit status, is compared with the table
# in tests/scene/code-digests.txt. A change names each file whose code or error
# changed; scripts/code-digests --update rewrites the table after a wanted one.
#   -DZELTC=program -DEMULATOR=a|b|c (may be empty) -DROOT_PREFIX=prefix
#   -DROOT=installation/ -DSOURCE=checkout -DTABLE=file [-DUPDATE=1]
string(REPLACE "|" ";" emulator "${EMULATOR}")

# Paths are relative to the checkout: they appear in error texts and the table.
file(GLOB pack RELATIVE ${SOURCE} ${SOURCE}/data/predefine/*.zelt)
file(GLOB_RECURSE fixtures RELATIVE ${SOURCE} ${SOURCE}/tests/scene/fixtures/*.zelt ${SOURCE}/tests/pack/*.zelt)
set(files ${pack} ${fixtures})
list(SORT files)

set(table "")
foreach(f ${files})
  # Modules from their headers alone: the listing is the same, and no module
  # library is needed.
  execute_process(COMMAND ${emulator} ${ZELTC} dump --root ${ROOT_PREFIX}${ROOT} --headers ${f}
                  WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status MATCHES "^[0-9]+$")
    message(FATAL_ERROR "zeltc dump ${f}: ${status}\n${err}")
  endif()
  string(REPLACE "\r\n" "\n" out "${out}")
  string(SHA256 digest "${out}exit ${status}\n")
  string(APPEND table "${digest}  ${f}\n")
  set(now_${f} ${digest})
endforeach()

if(UPDATE)
  file(WRITE ${TABLE} "${table}")
  list(LENGTH files n)
  message(STATUS "code digests: ${TABLE} rewritten (${n} files)")
  return()
endif()

if(NOT EXISTS ${TABLE})
  message(FATAL_ERROR "code digests: no table ${TABLE} (scripts/code-digests --update writes it)")
endif()
file(STRINGS ${TABLE} kept_lines)
set(kept_files "")
set(problems "")
foreach(line ${kept_lines})
  if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
    message(FATAL_ERROR "code digests: unreadable line in ${TABLE}: ${line}")
  endif()
  set(kept ${CMAKE_MATCH_1})
  set(f ${CMAKE_MATCH_2})
  list(APPEND kept_files ${f})
  if(NOT DEFINED now_${f})
    string(APPEND problems "  ${f}: in the table, but no such scene now\n")
  elseif(NOT now_${f} STREQUAL kept)
    string(APPEND problems "  ${f}: its code or error text changed\n")
  endif()
endforeach()
foreach(f ${files})
  list(FIND kept_files ${f} at)
  if(at LESS 0)
    string(APPEND problems "  ${f}: a new scene, not in the table\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "code digests: the compiler's output differs from ${TABLE}:\n${problems}"
                      "Compare with `zeltc dump --headers FILE` of the previous build; after a wanted "
                      "change, scripts/code-digests --update rewrites the table.")
endif()
list(LENGTH files n)
message(STATUS "code digests: ${n} files, each as kept")
