#!/bin/sh
# Draws the 800 x 450 start-up picture (also shown by the version box): a dark film-strip backdrop,
# the product name and a short line under it; a light band along the bottom carries the version text.
set -e
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
thin=/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
convert -size 800x450 gradient:'#2b3a4a-#0e1318' \
    -fill '#00000060' -draw 'rectangle 0,60 800,100' -draw 'rectangle 0,350 800,390' \
    -fill '#d9dde2' \
    -draw 'roundrectangle 20,68 44,92 4,4' -draw 'roundrectangle 70,68 94,92 4,4' \
    -draw 'roundrectangle 120,68 144,92 4,4' -draw 'roundrectangle 170,68 194,92 4,4' \
    -draw 'roundrectangle 220,68 244,92 4,4' -draw 'roundrectangle 270,68 294,92 4,4' \
    -draw 'roundrectangle 320,68 344,92 4,4' -draw 'roundrectangle 370,68 394,92 4,4' \
    -draw 'roundrectangle 420,68 444,92 4,4' -draw 'roundrectangle 470,68 494,92 4,4' \
    -draw 'roundrectangle 520,68 544,92 4,4' -draw 'roundrectangle 570,68 594,92 4,4' \
    -draw 'roundrectangle 620,68 644,92 4,4' -draw 'roundrectangle 670,68 694,92 4,4' \
    -draw 'roundrectangle 720,68 744,92 4,4' -draw 'roundrectangle 770,68 794,92 4,4' \
    -draw 'roundrectangle 20,358 44,382 4,4' -draw 'roundrectangle 70,358 94,382 4,4' \
    -draw 'roundrectangle 120,358 144,382 4,4' -draw 'roundrectangle 170,358 194,382 4,4' \
    -draw 'roundrectangle 220,358 244,382 4,4' -draw 'roundrectangle 270,358 294,382 4,4' \
    -draw 'roundrectangle 320,358 344,382 4,4' -draw 'roundrectangle 370,358 394,382 4,4' \
    -draw 'roundrectangle 420,358 444,382 4,4' -draw 'roundrectangle 470,358 494,382 4,4' \
    -draw 'roundrectangle 520,358 544,382 4,4' -draw 'roundrectangle 570,358 594,382 4,4' \
    -draw 'roundrectangle 620,358 644,382 4,4' -draw 'roundrectangle 670,358 694,382 4,4' \
    -draw 'roundrectangle 720,358 744,382 4,4' -draw 'roundrectangle 770,358 794,382 4,4' \
    -fill '#e8eef4' -font "$font" -pointsize 96 -gravity center -annotate +0-10 'Ferrovel' \
    -fill '#8fb3d1' -font "$thin" -pointsize 22 -annotate +0+62 'View, trim, enhance and share your recordings' \
    -fill '#f0a030' -draw 'rectangle 250,262 550,266' \
    -gravity northwest -fill '#dfe3e8' -draw 'rectangle 0,414 800,450' \
    -strip PNG24:splash.png
