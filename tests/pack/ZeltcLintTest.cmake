# zeltc lint on small scenes made to have each finding, and on the shipped pack:
#   -DZELTC=program -DROOT=installation/ -DFIXTURES=dir -DPACK=dir -DWORK=dir
function(lint expect_status)
  execute_process(COMMAND ${ZELTC} lint --root ${ROOT} --no-time ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(last_out "${out}" PARENT_SCOPE)
  if(NOT status EQUAL expect_status)
    message(FATAL_ERROR "zeltc lint ${ARGN}: exit ${status}, wanted ${expect_status}\n${out}${err}")
  endif()
endfunction()

# (file, severity, check) that must be reported; "-" severity: must not be.
set(expected
  "nan.zelt|error|nan"
  "loop.zelt|error|runaway"
  "black.zelt|warning|black"
  "black.zelt|warning|frozen"
  "black.zelt|note|deaf"
  "black.zelt|-|washed"
  "white.zelt|warning|washed"
  "white.zelt|warning|deaf"
  "white.zelt|warning|deaf-treble"
  "white.zelt|-|black"
  "endless_fade.zelt|warning|fade-unfinished"
  "wrong_end.zelt|warning|fade-end"
  "wrong_end.zelt|-|fade-unfinished"
  "endless_overlay.zelt|warning|overlay-unfinished")
lint(1 --seconds 6 --json ${FIXTURES})
string(JSON count LENGTH "${last_out}")
set(found "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON file GET "${last_out}" ${i} file)
  string(JSON severity GET "${last_out}" ${i} severity)
  string(JSON check GET "${last_out}" ${i} check)
  get_filename_component(name ${file} NAME)
  list(APPEND found "${name}|${severity}|${check}")
endforeach()
foreach(e ${expected})
  string(REPLACE "|" ";" parts "${e}")
  list(GET parts 0 name)
  list(GET parts 1 severity)
  list(GET parts 2 check)
  if(severity STREQUAL "-")
    foreach(f ${found})
      if(f MATCHES "^${name}\\|(warning|error)\\|${check}$")
        message(FATAL_ERROR "${name}: ${check} reported but should not be:\n${last_out}")
      endif()
    endforeach()
  else()
    list(FIND found "${e}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${e} not reported:\n${last_out}")
    endif()
  endif()
endforeach()

# Warnings alone pass, unless --werror; plain text is FILE: severity: text [check].
lint(0 --seconds 4 ${FIXTURES}/white.zelt)
if(NOT last_out MATCHES "white.zelt: warning: the picture washes out to white")
  message(FATAL_ERROR "plain output: ${last_out}")
endif()
lint(1 --seconds 4 --werror ${FIXTURES}/white.zelt)
lint(1 --seconds 4 ${FIXTURES}/missing.zelt)

# The shipped pack lints clean.
lint(0 --werror ${PACK})
