# The on-screen interface's images in data\tex\ui, made at build time with
# ImageMagick from Debian's DejaVu fonts (fonts-dejavu-core):
#   font_C.png / font_A.png      the 16 x 16 glyph grid, colour and opacity
#   window_C.png / window_A.png  the panel frame, cut into nine regions
#   zeltcube.jpg, zeltblur.png   the main menu's spinning cube and its glow
#   credits_C.png / credits_A.png the credits picture (two units wide, four high)
# The start-up screen's images are compiled into the engine (engine/ui).
find_program(ZELT_CONVERT convert)
find_file(ZELT_UI_FONT_MONO DejaVuSansMono-Bold.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
find_file(ZELT_UI_FONT_SANS DejaVuSans-Bold.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
find_file(ZELT_UI_FONT_BOOK DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZELT_CONVERT OR NOT ZELT_UI_FONT_MONO OR NOT ZELT_UI_FONT_SANS OR NOT ZELT_UI_FONT_BOOK)
  message(WARNING "ImageMagick or the DejaVu fonts not found: data/tex/ui stays empty "
                  "(scripts/bootstrap installs imagemagick and fonts-dejavu-core)")
  return()
endif()

set(ui_dir ${ZELT_INSTALL_DIR}/data/tex/ui)
set(ui_gen ${CMAKE_CURRENT_BINARY_DIR}/ui)
set(ui_outputs)

add_custom_command(OUTPUT ${ui_dir}/font_C.png ${ui_dir}/font_A.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ui_dir}
  COMMAND ${CMAKE_COMMAND} -DCONVERT=${ZELT_CONVERT} -DFONT=${ZELT_UI_FONT_MONO}
          -DOUT_C=${ui_dir}/font_C.png -DOUT_A=${ui_dir}/font_A.png
          -P ${CMAKE_CURRENT_SOURCE_DIR}/uigen/make-font.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/uigen/make-font.cmake VERBATIM)
list(APPEND ui_outputs ${ui_dir}/font_C.png ${ui_dir}/font_A.png)

# The frame: a rounded panel, dark blue and see-through, with a glowing cyan
# rim, drawn upright (256 x 192) and then laid out in the rows the engine
# reads: image rows 0-31 the bottom border (its inner edge first), 32-159 the
# middle, 160-191 the top border; the last 64 rows are not used. Columns 0-31
# and 224-255 are the side borders.
add_custom_command(OUTPUT ${ui_dir}/window_C.png ${ui_dir}/window_A.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ui_dir} ${ui_gen}
  COMMAND ${ZELT_CONVERT} -size 256x192 xc:none -fill rgba\(8,16,40,0.8\) -stroke rgb\(120,220,255\)
          -strokewidth 3 -draw "roundrectangle 12,12 243,179 14,14"
          ( +clone -alpha extract -blur 0x4 -level 0,60% +level 0,70% -background rgb\(60,160,255\)
            -alpha shape ) -compose dst-over -composite ${ui_gen}/frame.png
  COMMAND ${ZELT_CONVERT} ${ui_gen}/frame.png ( -clone 0 -crop 256x32+0+160 )
          ( -clone 0 -crop 256x128+0+32 ) ( -clone 0 -crop 256x32+0+0 ) -delete 0
          ( -size 256x64 xc:none ) -append +repage ${ui_gen}/window.png
  COMMAND ${ZELT_CONVERT} ${ui_gen}/window.png -alpha extract -depth 8 ${ui_dir}/window_A.png
  COMMAND ${ZELT_CONVERT} ${ui_gen}/window.png -background black -alpha remove -depth 8
          ${ui_dir}/window_C.png
  DEPENDS ${CMAKE_CURRENT_LIST_FILE} VERBATIM)
list(APPEND ui_outputs ${ui_dir}/window_C.png ${ui_dir}/window_A.png)

# A cube face: a white Z on a blue to violet gradient with a light rim; its
# glow is the same face blurred and brightened.
add_custom_command(OUTPUT ${ui_dir}/zeltcube.jpg ${ui_dir}/zeltblur.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ui_dir}
  COMMAND ${ZELT_CONVERT} -size 256x256 "gradient:#1060c0-#60108a" -fill none
          -stroke rgba\(255,255,255,0.8\) -strokewidth 6 -draw "rectangle 6,6 249,249"
          -font ${ZELT_UI_FONT_SANS} -pointsize 200 -fill white -stroke "#a0e0ff" -strokewidth 3
          -gravity center -annotate +0+6 Z -quality 90 ${ui_dir}/zeltcube.jpg
  COMMAND ${ZELT_CONVERT} ${ui_dir}/zeltcube.jpg -blur 0x10 -modulate 140 -depth 8 ${ui_dir}/zeltblur.png
  DEPENDS ${CMAKE_CURRENT_LIST_FILE} VERBATIM)
list(APPEND ui_outputs ${ui_dir}/zeltcube.jpg ${ui_dir}/zeltblur.png)

# The credits: white text on black (the opacity is the text itself, so the
# picture shows over the visuals), 256 x 512 for a quad two units by four.
add_custom_command(OUTPUT ${ui_dir}/credits_C.png ${ui_dir}/credits_A.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ui_dir}
  COMMAND ${ZELT_CONVERT} -size 256x512 xc:black -fill white -gravity north
          -font ${ZELT_UI_FONT_SANS} -pointsize 40 -annotate +0+60 Zelt
          -font ${ZELT_UI_FONT_BOOK} -pointsize 15
          -annotate +0+120 "version 1.23\\n\\nA music visualization\\nfor Winamp\\n\\nScenes, fades and overlays\\nin a scene language of\\ntheir own\\n\\nDrawn with OpenGL\\nText in DejaVu Sans Mono\\n\\n\\nThanks for listening"
          -depth 8 ${ui_dir}/credits_C.png
  COMMAND ${ZELT_CONVERT} ${ui_dir}/credits_C.png -colorspace gray -morphology Dilate Disk:1.5
          -depth 8 ${ui_dir}/credits_A.png
  DEPENDS ${CMAKE_CURRENT_LIST_FILE} VERBATIM)
list(APPEND ui_outputs ${ui_dir}/credits_C.png ${ui_dir}/credits_A.png)

add_custom_target(zelt_ui_images ALL DEPENDS ${ui_outputs})
