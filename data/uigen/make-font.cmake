# The interface font: a 16 x 16 grid of 32-pixel cells (512 x 512), white
# glyphs on black (OUT_C) and their opacity with a dark rim (OUT_A), so text
# stays readable over any picture. Run by data/ui.cmake as
#   cmake -DCONVERT=... -DFONT=ttf -DOUT_C=png -DOUT_A=png -P make-font.cmake
#
# The engine reads a text's bytes as signed: byte b selects column b AND 15
# and row b / 16 rounded toward zero, a negative row counting from the bottom
# of the repeating texture. Each glyph therefore goes to the cell its signed
# byte selects, so Latin-1 text (bytes 161 to 255) shows the right letters;
# bytes 241 to 255 share row 0 with the control codes, which are never drawn.
#
# A glyph occupies the part of its cell that the engine's quads show as one
# text unit: about 6.7 to 25 pixels across and down; the baseline is at 21.
set(cell 32)
set(pointsize 20)
# One drawing program for all glyphs (one argument: a glyph such as "[" or ";"
# must not pass through a CMake list).
set(mvg "")
foreach(b RANGE 33 255)
  if(b GREATER 126 AND b LESS 161)
    continue()
  endif()
  if(b LESS 128)
    string(ASCII ${b} ch)
    set(sb ${b})
  else()
    # UTF-8 of the Latin-1 code point b.
    math(EXPR lead "192 + (${b} >> 6)")
    math(EXPR trail "128 + (${b} & 63)")
    string(ASCII ${lead} ${trail} ch)
    math(EXPR sb "${b} - 256")
  endif()
  math(EXPR col "${sb} & 15")
  math(EXPR row "${sb} / 16")
  if(row LESS 0)
    math(EXPR row "${row} + 16")
  endif()
  # Quote and backslash are escaped for the drawing language.
  string(REPLACE "\\" "\\\\" ch "${ch}")
  string(REPLACE "'" "\\'" ch "${ch}")
  math(EXPR x "${col} * ${cell} + 8")
  math(EXPR y "${row} * ${cell} + 21")
  # Glyphs widened by a quarter: a text unit is as wide as it is high.
  string(APPEND mvg "push graphic-context affine 1.25,0,0,1,${x},${y} text 0,0 '${ch}' pop graphic-context\n")
endforeach()
execute_process(COMMAND ${CONVERT} -size 512x512 xc:black -font ${FONT} -pointsize ${pointsize}
                        -fill white -draw "${mvg}" -colorspace gray ${OUT_C} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "convert failed drawing the font: ${rc}")
endif()
# Opacity: the glyphs grown by a pixel and a half and softened, so every glyph
# has a dark rim where the colour image is black.
execute_process(COMMAND ${CONVERT} ${OUT_C} -morphology Dilate Disk:1.5 -blur 0x0.6 ${OUT_A}
                RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "convert failed making the font's opacity: ${rc}")
endif()
