#!/bin/sh
# Draws one band icon with ImageMagick and writes it as a 72 x 72, 24-bit icon file.
#   make-icon.sh CONVERT FONT NAME OUT.ico
# ImageMagick writes icons with 32-bit pixels only, so the picture goes out as a
# 24-bit BMP and is wrapped here: icon header, the BMP's pixels, an opaque mask.
set -eu
convert=$1
font=$2
name=$3
out=$4

bg='#e6ecf5'
fg='#173a73'
accent='#2f7bd6'

case "$name" in
prev)       draw="rectangle 12,16 21,56 polygon 60,16 60,56 24,36" ;;
playpause)  draw="polygon 8,16 8,56 36,36 rectangle 42,16 50,56 rectangle 56,16 64,56" ;;
stop)       draw="rectangle 17,17 55,55" ;;
next)       draw="polygon 12,16 12,56 48,36 rectangle 51,16 60,56" ;;
open)       draw="polygon 36,12 62,42 10,42 rectangle 10,49 62,60" ;;
jump)       draw="rectangle 8,12 40,18 rectangle 8,28 40,34 rectangle 8,44 40,50 rectangle 8,58 30,64
                  polygon 44,22 64,38 44,54 rectangle 32,33 46,43" ;;
mainwindow) draw="rectangle 8,10 64,62 fill $bg rectangle 14,26 58,56" ;;
equalizer)  draw="rectangle 9,34 17,62 rectangle 22,14 30,62 rectangle 35,26 43,62 rectangle 48,8 56,62
                  fill $accent rectangle 5,30 21,36 rectangle 18,10 34,16 rectangle 31,22 47,28 rectangle 44,4 60,10" ;;
playlist)   draw="rectangle 8,12 16,20 rectangle 22,12 64,20 rectangle 8,26 16,34 rectangle 22,26 64,34
                  rectangle 8,40 16,48 rectangle 22,40 64,48 rectangle 8,54 16,62 rectangle 22,54 64,62" ;;
vis)        draw="stroke $fg stroke-width 7 fill none path 'M 4,36 C 14,-4 26,-4 36,36 S 58,76 68,36'" ;;
trackinfo)  draw="circle 36,36 36,6 fill $bg font-size 44 text 27,54 'i'" ;;
*) echo "make-icon.sh: unknown icon $name" >&2; exit 2 ;;
esac

tmp="$out.bmp"
"$convert" -size 72x72 "xc:$bg" -font "$font" -fill "$fg" -draw "$draw" \
    -alpha off -type TrueColor "BMP3:$tmp"

le32() { # a 32-bit little-endian number as printf escapes
    printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255))
}
pixels=15552                 # 72 rows of 216 bytes
mask=864                     # 72 rows of 12 bytes (72 bits padded to 32-bit rows)
size=$((40 + pixels + mask))
{
    printf '\000\000\001\000\001\000'                          # reserved, type icon, one image
    printf "\\110\\110\\000\\000\\001\\000\\030\\000$(le32 $size)$(le32 22)" # 72x72, 24 bpp
    printf "$(le32 40)$(le32 72)$(le32 144)\\001\\000\\030\\000$(le32 0)$(le32 $((pixels + mask)))"
    printf "$(le32 0)$(le32 0)$(le32 0)$(le32 0)"
    tail -c "$pixels" "$tmp"
    head -c "$mask" /dev/zero
} >"$out"
rm -f "$tmp"
