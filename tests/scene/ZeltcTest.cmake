# Runs the built zeltc on the fixture scenes and checks its contract:
# what check, dump and run print and the exit status of each.
#   -DZELTC=program -DEMULATOR=a|b|c (may be empty) -DROOT_PREFIX=prefix
#   -DNATIVE=file -DFIXTURES=dir -DWORK=dir
#   -DMODULES=lib|lib... -DMODULE_HEADERS=dir (the test module libraries)
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/data ${WORK}/dll)
file(COPY ${NATIVE} DESTINATION ${WORK}/data)
file(COPY ${FIXTURES}/dll/BLUR.zelt DESTINATION ${WORK}/dll)
string(REPLACE "|" ";" modules "${MODULES}")
file(GLOB module_headers ${MODULE_HEADERS}/*.zelt)
file(COPY ${modules} ${module_headers} DESTINATION ${WORK}/dll)

function(zeltc expect_status expect_out)
  execute_process(COMMAND ${emulator} ${ZELTC} ${ARGN} WORKING_DIRECTORY ${FIXTURES}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expect_status)
    message(FATAL_ERROR "zeltc ${ARGN}: status ${status}, wanted ${expect_status}\n${out}${err}")
  endif()
  if(NOT out MATCHES "${expect_out}")
    message(FATAL_ERROR "zeltc ${ARGN}: output\n${out}\ndoes not match\n${expect_out}")
  endif()
endfunction()

zeltc(0 "^ok good.zelt\n$" check --root ${ROOT_PREFIX}${WORK} --headers good.zelt)
zeltc(1 "^ok good.zelt\nSyntax Error  \\(bad.zelt [0-9]+:[0-9]+\\)\n.*>>>;<<<.* \\*in\\* bad.zelt\nok run.zelt\n$"
      check --root ${ROOT_PREFIX}${WORK} --headers good.zelt bad.zelt run.zelt)
zeltc(1 "^Could not Open File missing.zelt\n$" check --root ${ROOT_PREFIX}${WORK} missing.zelt)
zeltc(0 "^PUSH 2057\nPUSH 3\nSETPOP\nPUSH 2058\nNATIVECALL 33 0\nPUSH 2057\nGETADDR 2057\nNEGI\nSETPOP\nRETURN\n$"
      dump --root ${ROOT_PREFIX}${WORK} dump.zelt)
zeltc(0 "^count=3\ntotal=2\nk=7\nfinished=1\nthird=0.333333343\n$"
      run --root ${ROOT_PREFIX}${WORK} --frames 3 run.zelt count total k finished third)
zeltc(0 "^count=1\n$" run --root ${ROOT_PREFIX}${WORK} run.zelt count)
zeltc(1 "^VM Stack Overflow\n$" run --root ${ROOT_PREFIX}${WORK} deep.zelt n)
zeltc(1 "no int or float global named nothing" run --root ${ROOT_PREFIX}${WORK} run.zelt nothing)
zeltc(0 "^frames=2\n$" run --root ${ROOT_PREFIX}${WORK} --headers --frames 2 good.zelt frames)
# With --headers zeltc takes modules from their headers alone: their natives cannot run.
zeltc(0 "^ok modnative.zelt\n$" check --root ${ROOT_PREFIX}${WORK} --headers modnative.zelt)
zeltc(1 "^VM Module native without library\n$" run --root ${ROOT_PREFIX}${WORK} --headers modnative.zelt)
# Without --root: the installation tree the build lays out.
zeltc(0 "^ok run.zelt\n$" check run.zelt)
zeltc(0 "^count=2\n$" run --frames 2 run.zelt count)

# Module libraries of <root>dll\ are loaded and bound as the engine does at start-up.
file(WRITE ${WORK}/lib.zelt "scene ( tclear c(); )\nfloat x;\nvoid init() { x = c.twice(1.5); }\n")
file(WRITE ${WORK}/old.zelt "scene ( told o(); )\n")
file(WRITE ${WORK}/new.zelt "scene ( tnew o(); )\n")
file(WRITE ${WORK}/late.zelt "scene ( tclear c(); tlate l(); )\n")
zeltc(0 "^ok ${ROOT_PREFIX}${WORK}/lib.zelt\n$" check --root ${ROOT_PREFIX}${WORK} ${ROOT_PREFIX}${WORK}/lib.zelt)
zeltc(0 "^x=3\n$" run --root ${ROOT_PREFIX}${WORK} ${ROOT_PREFIX}${WORK}/lib.zelt x)
zeltc(1 "^Module name not found! BLUR\n$" check --root ${ROOT_PREFIX}${WORK} good.zelt)
zeltc(1 "^DLL is too old for this version of Zelt .*testmods_old[.a-z]+\n$"
      check --root ${ROOT_PREFIX}${WORK} ${ROOT_PREFIX}${WORK}/old.zelt)
zeltc(1 "^Please update Zelt. This DLL requires a newer version .*testmods_new[.a-z]+\n$"
      check --root ${ROOT_PREFIX}${WORK} ${ROOT_PREFIX}${WORK}/new.zelt)
zeltc(0 "^ok ${ROOT_PREFIX}${WORK}/late.zelt\n$" check --root ${ROOT_PREFIX}${WORK} ${ROOT_PREFIX}${WORK}/late.zelt)
