# Runs `zeltc script` over a small installation and checks its output contract:
# one value per line exactly as returned, variables kept across lines,
# preferences read from the installation and kept in memory, warnings on
# standard error, usage errors with status 2.
#   -DZELTC=program -DEMULATOR=a|b|c (may be empty) -DWORK=dir -DROOT_PREFIX=prefix
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data")
set(prefs "demo/key\tfrom prefs\ta key for the check\n")
file(WRITE "${WORK}/data/prefs.txt" "${prefs}")
file(WRITE "${WORK}/data/hello.txt" "hello\nworld\n")

function(fail what)
  message(FATAL_ERROR "zeltc script: ${what}\nstdout:\n${out}\nstderr:\n${err}")
endfunction()

execute_process(
  COMMAND ${emulator} ${ZELTC} script --root "${ROOT_PREFIX}${WORK}"
          "add([1],[2])"
          "set([v],[x])"
          "get([v])"
          "getinfo([demo/key])"
          "setinfo([demo/key],[changed])"
          "getinfo([demo/key])"
          "strcat([a\\nb])"
          "nosuch()"
          "div([1],[16])"
          "getcount()"
          "loadfile([hello.txt])"
          "strcat()"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("exit status ${rc}")
endif()
set(expected "3.\nok\nx\nfrom prefs\nok\nchanged\na\nb\n?\n6.25e-002\n?\nhello\nworld\n\n\n")
if(NOT out STREQUAL expected)
  fail("unexpected values")
endif()
# Only warning lines, in order (Wine may add lines of its own to stderr).
string(REGEX MATCHALL "\\?[A-Za-z]+:[0-9]+>[^\n]*" warnings "${err}")
set(expected_warnings
  "SCRIPT ERROR : COMMAND NOT FOUND [nosuch]"
  "SCRIPT ERROR : NULL RETURNED [nosuch()]"
  "SCRIPT ERROR : NULL RETURNED [getcount()]")
list(LENGTH warnings n)
if(NOT n EQUAL 3)
  fail("expected three warning lines")
endif()
foreach(i RANGE 2)
  list(GET warnings ${i} line)
  list(GET expected_warnings ${i} want)
  string(FIND "${line}" ">${want}" at)
  if(at EQUAL -1)
    fail("warning ${i} is not '${want}'")
  endif()
endforeach()
file(READ "${WORK}/data/prefs.txt" after)
if(NOT after STREQUAL prefs)
  fail("the preferences file was changed")
endif()

execute_process(COMMAND ${emulator} ${ZELTC} script --root "${ROOT_PREFIX}${WORK}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 2)
  fail("no lines: exit status ${rc}, expected 2")
endif()
file(REMOVE_RECURSE "${WORK}")
