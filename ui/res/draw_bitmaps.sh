#!/bin/sh
# Draws the program's pictures (resources 103 and 105-133) with ImageMagick into the
# folder given as the first argument: 103.ico and NNN.jpg.
#
# One palette for all of them: blue #3F73CB (the product colour), navy #1F3A68,
# orange #F29F3D as the accent, greys #E6E6E6 and #8A94A6. Everything is drawn from
# shapes, without fonts, so the result does not depend on the fonts installed.
set -eu

out=${1:?usage: draw_bitmaps.sh OUTPUT_DIR}
mkdir -p "$out"

BLUE='#3F73CB'
BLUE_LIGHT='#5B8DE0'
NAVY='#1F3A68'
ORANGE='#F29F3D'
ORANGE_DARK='#D9822B'
GREY='#E6E6E6'
SLATE='#8A94A6'
GREEN='#3BA55C'


# A flat picture of WxH from a vertical gradient, with drawing operations added.
draw() { # name size top bottom [draw operations...]
    name=$1 size=$2 top=$3 bottom=$4
    shift 4
    convert -size "$size" "gradient:$top-$bottom" "$@" -strip -quality 95 \
        -sampling-factor 1x1 "$out/$name.jpg"
}

# The mark: a rounded square with a stylised "K" of three strokes and an orange dot.
mark() { # name size background
    name=$1 size=$2 background=$3
    convert -size 256x256 "xc:$background" \
        -fill "$BLUE" -draw "roundrectangle 8,8 247,247 48,48" \
        -fill "$NAVY" -draw "roundrectangle 8,140 247,247 48,48" \
        -fill "$BLUE" -draw "rectangle 8,140 247,180" \
        -fill white -draw "rectangle 70,56 104,200" \
        -draw "polygon 104,128 170,56 210,56 136,136" \
        -draw "polygon 120,124 150,116 214,200 172,200" \
        -fill "$ORANGE" -draw "circle 196,84 196,66" \
        -resize "$size" "$out/$name.png"
}

# Program icon: the mark at the usual icon sizes.
mark icon 256x256 none
convert "$out/icon.png" -define icon:auto-resize=256,48,32,16 "$out/103.ico"
rm -f "$out/icon.png"

# Top bar of the main window: the mark on a navy-to-blue band, then a plain tile.
mark mark48 44x44 "$NAVY"
convert -size 240x60 "gradient:$NAVY-$BLUE" -rotate 0 \
    "$out/mark48.png" -geometry +12+8 -composite \
    -fill "$BLUE_LIGHT" -draw "polygon 150,60 240,0 240,12 168,60" \
    -fill "$ORANGE" -draw "polygon 186,60 240,24 240,30 195,60" \
    -strip -quality 95 -sampling-factor 1x1 "$out/105.jpg"
draw 106 8x60 "$NAVY" "$BLUE"

# About banner: the mark on a wide band with the product's arcs.
mark mark96 96x96 "$NAVY"
convert -size 440x120 "gradient:$NAVY-$BLUE" \
    -fill none -stroke "$BLUE_LIGHT" -strokewidth 6 -draw "arc 180,20 560,380 200,290" \
    -stroke "$ORANGE" -strokewidth 4 -draw "arc 230,50 600,420 200,290" \
    -stroke none "$out/mark96.png" -geometry +24+12 -composite \
    -fill white -draw "rectangle 140,54 300,60" \
    -fill "$GREY" -draw "rectangle 140,70 250,74" \
    -strip -quality 95 -sampling-factor 1x1 "$out/107.jpg"
rm -f "$out/mark48.png" "$out/mark96.png"

# Preferences picture: a gear in the product colour on white.
convert -size 192x192 xc:white \
    -fill "$BLUE" -draw "circle 96,96 96,30" \
    -draw "rectangle 84,8 108,184" -draw "rectangle 8,84 184,108" \
    -draw "polygon 30,46 46,30 162,146 146,162" -draw "polygon 146,30 162,46 46,162 30,146" \
    -fill white -draw "circle 96,96 96,66" \
    -fill "$ORANGE" -draw "circle 96,96 96,82" \
    -resize 48x48 -strip -quality 95 -sampling-factor 1x1 "$out/108.jpg"

# Button faces, 120 x 34: a soft vertical gradient with a darker rim.
face() { # name top bottom rim
    convert -size 120x34 "gradient:$2-$3" -fill none -stroke "$4" -strokewidth 1 \
        -draw "rectangle 0,0 119,33" -strip -quality 95 -sampling-factor 1x1 "$out/$1.jpg"
}
face 109 "$BLUE_LIGHT" "$BLUE" "$NAVY"      # Preview PDF
face 110 '#7C8799' '#5F6B80' '#48546A'      # Reset Values
face 111 "$BLUE_LIGHT" "$BLUE" "$NAVY"      # plain: Close, OK
face 112 '#7C8799' '#5F6B80' '#48546A'      # Exit
face 116 '#9AA3B3' "$SLATE" '#6B7588'       # Cancel
face 117 '#F5B15E' "$ORANGE_DARK" '#B86A1E' # Rebrand
face 121 '#D5D9E0' '#C2C7D0' '#A9AFBA'      # disabled

# Bottom bar of the main window: left, tile, right.
draw 113 200x40 "$GREY" '#D3D7DE' -fill "$BLUE" -draw "rectangle 0,0 199,2"
draw 114 8x40 "$GREY" '#D3D7DE' -fill "$BLUE" -draw "rectangle 0,0 7,2"
draw 115 200x40 "$GREY" '#D3D7DE' -fill "$BLUE" -draw "rectangle 0,0 199,2" \
    -fill "$ORANGE" -draw "rectangle 150,16 190,22"

# Panels behind the start lines and the list, and the band behind the list headers.
draw 118 400x200 white '#F2F5FA' -fill "$GREY" -draw "rectangle 0,0 399,1"
draw 127 400x200 white white -fill "$GREY" -draw "rectangle 0,0 399,1"
draw 128 8x24 '#F2F5FA' "$GREY" -fill "$BLUE" -draw "rectangle 0,22 7,23"

# Check box faces, 18 x 18.
convert -size 72x72 xc:white -fill "$BLUE" -draw "roundrectangle 2,2 69,69 12,12" \
    -fill none -stroke white -strokewidth 9 -draw "polyline 17,37 30,50 55,22" \
    -resize 18x18 -strip -quality 95 -sampling-factor 1x1 "$out/119.jpg"
convert -size 72x72 xc:white -fill white -stroke "$SLATE" -strokewidth 5 \
    -draw "roundrectangle 4,4 67,67 12,12" \
    -resize 18x18 -strip -quality 95 -sampling-factor 1x1 "$out/120.jpg"

# 16 x 16 list images, drawn at 4x and reduced for smooth edges.
icon16() { # name, drawing operations...
    name=$1
    shift
    convert -size 64x64 xc:white "$@" -resize 16x16 -strip -quality 95 -sampling-factor 1x1 \
        "$out/$name.jpg"
}
icon16 122 -fill "$SLATE" -draw "circle 32,32 32,16"                                # unchanged
icon16 123 -fill "$ORANGE" -draw "polygon 12,52 16,38 42,12 52,22 26,48" \
    -fill "$NAVY" -draw "polygon 12,52 16,38 26,48"                                # editing
icon16 124 -fill "$GREEN" -draw "circle 32,32 32,4" \
    -fill none -stroke white -strokewidth 8 -draw "polyline 18,33 28,43 47,22"      # changed
icon16 129 -fill none -stroke "$BLUE" -strokewidth 7 \
    -draw "roundrectangle 6,20 36,44 12,12" -draw "roundrectangle 28,20 58,44 12,12" # link
icon16 130 -fill none -stroke "$BLUE" -strokewidth 5 -draw "circle 32,32 32,6" \
    -draw "ellipse 32,32 11,26 0,360" -draw "line 6,32 58,32"                       # URL
icon16 133 -fill "$NAVY" -draw "rectangle 10,8 54,18" -draw "rectangle 27,8 37,56" \
    -fill "$ORANGE" -draw "rectangle 10,50 54,56"                                  # marked text

# Progress bar: a block, and the trough it fills.
draw 125 8x16 "$BLUE_LIGHT" "$NAVY"
convert -size 300x26 xc:'#F2F5FA' -fill none -stroke '#C2C7D0' -strokewidth 1 \
    -draw "rectangle 0,0 299,25" -strip -quality 95 -sampling-factor 1x1 "$out/126.jpg"

# Sort arrows beside the list headers, 10 x 6.
convert -size 40x24 xc:white -fill "$NAVY" -draw "polygon 2,22 20,2 38,22" \
    -resize 10x6! -strip -quality 95 -sampling-factor 1x1 "$out/131.jpg"
convert -size 40x24 xc:white -fill "$NAVY" -draw "polygon 2,2 20,22 38,2" \
    -resize 10x6! -strip -quality 95 -sampling-factor 1x1 "$out/132.jpg"
