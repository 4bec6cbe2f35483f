cmake_minimum_required(VERSION 3.20)
# Checks one built deliverable without running it:
#   cmake -DOBJDUMP=... -DFILE=... -DFORMAT=pei-i386 -DEXPORTS="a;b" -P CheckPe.cmake
# Its file format (the build's platform), its export table (exactly EXPORTS,
# in any order) and its imports (system DLLs only: the runtime is linked in, so
# a user copies one file).
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${FILE}")
endif()

if(NOT dump MATCHES "file format ${FORMAT}\n")
  string(REGEX MATCH "file format [^\n]*" found "${dump}")
  message(FATAL_ERROR "${FILE}: expected file format ${FORMAT}, found '${found}'")
endif()

# The names listed under "[Ordinal/Name Pointer] Table", one per line.
set(names)
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${dump}")
string(FIND "${table}" "\n" eol)
if(eol GREATER_EQUAL 0)
  math(EXPR eol "${eol} + 1")
  string(SUBSTRING "${table}" ${eol} -1 table)
endif()
# Each line "\t[   0] name" becomes "name;" (square brackets must not reach a
# CMake list, which would not split inside them).
string(REGEX REPLACE "[^\n]*\\] ([A-Za-z_][A-Za-z0-9_@]*)[^\n]*\n" "\\1;" names "${table}")
list(REMOVE_ITEM names "")
list(SORT names)
set(expected ${EXPORTS})
list(SORT expected)
if(NOT "${names}" STREQUAL "${expected}")
  message(FATAL_ERROR "${FILE}: exports '${names}', expected '${expected}'")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(i ${imports})
  string(SUBSTRING "${i}" 10 -1 dll)
  string(TOLOWER "${dll}" dll)
  if(dll MATCHES "^(libstdc\\+\\+|libgcc|libwinpthread|libssp)")
    message(FATAL_ERROR "${FILE}: imports the runtime DLL ${dll}")
  endif()
endforeach()
# A library that a host loads imports nothing that ends the host's process.
# (The C runtime's own startup brings exit and abort from msvcrt; our code
# calls neither: scripts/check-no-exit.)
if(IN_HOST)
  foreach(fn ExitProcess TerminateProcess FatalAppExitA FatalAppExitW FatalExit _exit)
    if(dump MATCHES "\n\t[ \t]*[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+${fn}\n")
      message(FATAL_ERROR "${FILE}: imports ${fn}, which ends the host's process")
    endif()
  endforeach()
endif()
message(STATUS "${FILE}: ${FORMAT}, exports ${names}")
