# zeltc check on every scene, fade and overlay the installation carries: each
# must compile, with the module headers, as the engine will compile it.
#   -DZELTC=program -DEMULATOR=a|b|c (may be empty) -DROOT_PREFIX=Z: or nothing
#   -DROOT=installation -DPACK=dir [-DMIN_COUNT=n, default 10]
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(GLOB scenes RELATIVE ${PACK} ${PACK}/*.zelt)
list(LENGTH scenes count)
if(NOT DEFINED MIN_COUNT)
  set(MIN_COUNT 10)
endif()
if(count LESS MIN_COUNT)
  message(FATAL_ERROR "the pack in ${PACK} has only ${count} files")
endif()
execute_process(COMMAND ${emulator} ${ZELTC} check --root ${ROOT_PREFIX}${ROOT} ${scenes} WORKING_DIRECTORY ${PACK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "")
foreach(s ${scenes})
  string(APPEND expected "ok ${s}\n")
endforeach()
if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "zeltc check on the pack: status ${status}\n${out}${err}")
endif()
