# Writes OUT, a C++ source defining one byte array per raw image:
#   cmake -DOUT=file.cpp -DNAMES=a,b -DFILES=a.raw,b.raw -P embed-images.cmake
string(REPLACE "," ";" NAMES "${NAMES}")
string(REPLACE "," ";" FILES "${FILES}")
set(text "// Made by engine/ui/embed-images.cmake at build time.\n#include \"ui/StartupImages.h\"\n")
foreach(name file IN ZIP_LISTS NAMES FILES)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # One line per 64 bytes keeps the file readable for the compiler's messages.
  string(REGEX REPLACE "((0x..,){64})" "\\1\n" bytes "${bytes}")
  string(APPEND text "\nextern const unsigned char ${name}[] = {\n${bytes}};\n")
endforeach()
file(WRITE ${OUT} "${text}")
