#!/bin/sh
# Draws the thumbnail page's art: the tile pictures of sound files, the loading and no-picture
# pictures (320 x 240), the play mark (82 x 71), twelve loading frames (32 x 32, a spinner turning
# clockwise), the menu button (35 x 20, normal and mouse-over), the tile-size slider's background
# (133 x 13) and the not-allowed mouse cursor (16 x 16 GIF, hot spot top-left).
set -e
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf

# sound_tile NAME LABEL COLOUR: a note on a dark card with the format's name.
sound_tile()
{
    convert -size 320x240 gradient:"$3-#1c1c1c" \
        -fill '#ffffffd0' -draw 'ellipse 130,150 22,16 0,360 ellipse 200,136 22,16 0,360' \
        -draw 'rectangle 148,70 156,150 rectangle 218,56 226,136 polygon 148,70 226,56 226,72 148,86' \
        -font "$font" -pointsize 36 -fill white -gravity south -annotate +0+20 "$2" \
        "thumb_$1.png"
}
sound_tile mp3 MP3 '#2f6db5'
sound_tile wav WAV '#3c9a4b'
sound_tile m4a M4A '#8a4fb0'

convert -size 320x240 xc:'#303030' -fill '#3c3c3c' -draw 'rectangle 0,0 320,24 rectangle 0,216 320,240' \
    thumb_loading.png
convert -size 320x240 xc:'#2a2a2a' -stroke '#8c8c8c' -strokewidth 6 -fill none \
    -draw 'rectangle 110,70 210,150 line 110,70 210,150 line 210,70 110,150' thumb_nopicture.png

convert -size 82x71 xc:none -fill '#000000a0' -draw 'circle 41,35 41,2' \
    -fill white -draw 'polygon 30,18 30,52 60,35' thumb_play.png

i=0
while [ $i -lt 12 ]; do
    # Spoke j of 12 is brightest at the current frame and fades behind it.
    spokes=$(awk -v i=$i 'BEGIN { for (j = 0; j < 12; j++) { age = (i - j + 12) % 12;
        printf "-stroke \"rgba(255,255,255,%.2f)\" -draw \"translate 16,16 rotate %d line 0,-14 0,-8\" ", (255 - age * 18) / 255, j * 30 } }')
    eval convert -size 32x32 xc:none -strokewidth 3 $spokes "$(printf 'thumb_loading_%02d.png' $i)"
    i=$((i + 1))
done

menu_button()
{
    convert -size 35x20 xc:none -fill "$2" -stroke '#6e6e6e' -draw 'roundrectangle 0.5,0.5 34.5,19.5 4,4' \
        -stroke none -fill "$3" -draw 'rectangle 10,5 25,6 rectangle 10,9 25,10 rectangle 10,13 25,14' \
        "thumb_menu_$1.png"
}
menu_button normal '#4a4a4a' '#e0e0e0'
menu_button over '#6a6a6a' '#ffffff'

convert -size 133x13 xc:none -fill '#1e1e1e' -stroke '#555555' -draw 'roundrectangle 0.5,0.5 132.5,12.5 6,6' \
    -stroke none -fill '#9a9a9a' -draw 'rectangle 3,5 6,8 rectangle 125,3 130,10' thumb_slider_back.png

convert -size 16x16 xc:none -stroke '#c00000' -strokewidth 2 -fill white \
    -draw 'circle 8,8 8,2' -draw 'line 4,12 12,4' -background none cursor_not_allowed.gif

# Stored as 8-bit RGBA, which every PNG reader takes.
for f in thumb_*.png; do convert "$f" -depth 8 PNG32:"$f"; done
