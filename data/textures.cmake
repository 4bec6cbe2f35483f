# The textures of data\tex, drawn at build time with ImageMagick (Debian's
# imagemagick): tiling patterns for backgrounds and tunnels, and a soft sprite
# for particles. Seeds are fixed so every build makes the same pictures.
find_program(ZELT_CONVERT convert)
if(NOT ZELT_CONVERT)
  message(WARNING "ImageMagick's convert not found: data/tex stays empty (scripts/bootstrap installs it)")
  return()
endif()

set(tex_dir ${ZELT_INSTALL_DIR}/data/tex)
set(tex_outputs)
# zelt_texture(NAME convert-arguments...): one texture, made from the arguments.
function(zelt_texture name)
  add_custom_command(OUTPUT ${tex_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tex_dir}
    COMMAND ${ZELT_CONVERT} ${ARGN} ${tex_dir}/${name}
    DEPENDS ${CMAKE_CURRENT_LIST_FILE} VERBATIM)
  set(tex_outputs ${tex_outputs} ${tex_dir}/${name} PARENT_SCOPE)
endfunction()

# Grey cloudy noise, tiling (the blur wraps around the edges).
zelt_texture(noise.png -seed 7 -size 256x256 xc: +noise Random -virtual-pixel tile -blur 0x5
  -colorspace gray -auto-level)
# Glowing cyan lines on black, two cells each way.
zelt_texture(grid.png -size 256x256 xc:black -stroke white -strokewidth 5
  -draw "line 0,0 255,0" -draw "line 0,0 0,255" -draw "line 0,128 255,128" -draw "line 128,0 128,255"
  -virtual-pixel tile -blur 0x3 -auto-level +level-colors "black,#40c0ff")
# Soft magenta bands, four along the height: rings down a tunnel.
zelt_texture(stripes.png -size 256x256 xc:black -fx "0.5+0.5*sin(2*pi*4*j/h)"
  -channel R -evaluate multiply 0.9 -channel G -evaluate multiply 0.5 +channel)
# A full turn of hues across the width.
zelt_texture(rainbow.png -size 256x256 xc:black -channel R -fx "0.5+0.5*sin(2*pi*(i/w))"
  -channel G -fx "0.5+0.5*sin(2*pi*(i/w+0.333))" -channel B -fx "0.5+0.5*sin(2*pi*(i/w+0.667))"
  +channel)
# Soft purple and pink checks.
zelt_texture(tiles.png -size 256x256 xc:black -fx "(floor(i/32)+floor(j/32))%2*0.8+0.1"
  -virtual-pixel tile -blur 0x1.5 +level-colors "#200040,#ff60c0")
# Colour plasma: large tiling noise through three phase-shifted waves.
zelt_texture(plasma.png -seed 11 -size 256x256 xc: +noise Random -virtual-pixel tile -blur 0x24
  -colorspace gray -auto-level -channel R -fx "0.5+0.5*sin(2*pi*(3*u))"
  -channel G -fx "0.5+0.5*sin(2*pi*(3*u+0.33))" -channel B -fx "0.5+0.5*sin(2*pi*(3*u+0.67))"
  +channel)
# A soft round sprite, white in the middle.
zelt_texture(particle.png -size 64x64 radial-gradient:white-black -fx "u*u")

add_custom_target(zelt_textures ALL DEPENDS ${tex_outputs})
