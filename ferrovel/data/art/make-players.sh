#!/bin/sh
# Draws the players' pictures (enlarged view and full-screen view): the 35 x 20 buttons (start:
# normal, pressed, on; mute: normal, pressed, on normal, on pressed; full screen and end full
# screen: normal, pressed), the 14 x 14 close button (normal, over, pressed), the position bar's
# 12 x 12 thumb, the 320 x 240 sound picture and twelve 48 x 48 load frames.
set -e
cd "$(dirname "$0")"

icon_play='polygon 14,4 23,9.5 14,15'
icon_pause='rectangle 13,5 15,14 rectangle 19,5 21,14'
icon_speaker='polygon 11,8 14,8 18,4 18,15 14,11 11,11 fill none stroke #e8e8e8 stroke-width 1 arc 17,5 24,14 -60,60'
icon_muted='polygon 11,8 14,8 18,4 18,15 14,11 11,11 fill none stroke #ff6060 stroke-width 1.5 line 20,6 25,13 line 25,6 20,13'
icon_enlarge='fill none stroke #e8e8e8 stroke-width 1.5 rectangle 10.5,5.5 24.5,14.5 line 12,7 15,7 line 12,7 12,9 line 23,13 20,13 line 23,13 23,11'
icon_shrink='fill none stroke #e8e8e8 stroke-width 1.5 rectangle 12.5,6.5 22.5,13.5 line 9,4 12,6 line 26,4 23,6 line 9,16 12,14 line 26,16 23,14'

# player_button NAME STATE ICON: STATE normal, pressed, on (lit) or onpressed
player_button()
{
    case "$2" in
        normal)    top='#5c6a78'; bottom='#2c343c'; ink='#e8e8e8' ;;
        pressed)   top='#22282e'; bottom='#46525e'; ink='#ffffff' ;;
        on)        top='#3a78b8'; bottom='#1c4470'; ink='#ffffff' ;;
        onpressed) top='#163658'; bottom='#2e64a0'; ink='#ffffff' ;;
    esac
    convert -size 35x20 xc:none \
        \( -size 33x18 gradient:"$top-$bottom" \) -geometry +1+1 -composite \
        -fill none -stroke '#181818' -strokewidth 1 -draw 'roundrectangle 0.5,0.5 34.5,19.5 4,4' \
        -stroke none -fill "$ink" -draw "$3" \
        "PNG32:player_$1_$2.png"
}

for state in normal pressed; do
    player_button start $state "$icon_play"
    player_button mute $state "$icon_speaker"
    player_button fullscreen $state "$icon_enlarge"
    player_button endfullscreen $state "$icon_shrink"
done
player_button start on "$icon_pause"
player_button mute on "$icon_muted"
player_button mute onpressed "$icon_muted"

# The close button: a cross in a round badge.
close_button()
{
    convert -size 14x14 xc:none -fill "$2" -stroke '#202020' -strokewidth 1 -draw 'circle 6.5,6.5 6.5,0.5' \
        -stroke "$3" -strokewidth 1.6 -draw 'line 4,4 9,9' -draw 'line 9,4 4,9' "PNG32:player_close_$1.png"
}
close_button normal '#6a6a6a' '#f0f0f0'
close_button over '#c83c3c' '#ffffff'
close_button pressed '#7a1c1c' '#ffffff'

# The position bar's thumb: a light knob.
convert -size 12x12 xc:none -fill '#f4f4f4' -stroke '#404850' -strokewidth 1 -draw 'circle 5.5,5.5 5.5,0.5' \
    -stroke none -fill '#3a78b8' -draw 'circle 5.5,5.5 5.5,3.5' PNG32:player_thumb.png

# Sound files: a note over a loudspeaker grille on dark grey.
convert -size 320x240 gradient:'#34404c-#161a1e' -fill '#2a3038' -stroke '#56606a' -strokewidth 3 \
    -draw 'circle 160,120 160,40' -stroke none -fill '#dce4ec' \
    -draw 'ellipse 140,160 18,13 0,360 ellipse 196,146 18,13 0,360' \
    -draw 'rectangle 152,72 159,160 rectangle 208,58 215,146 polygon 152,72 215,58 215,76 152,90' \
    PNG32:player_sound.png

# Load frames: a ring of twelve dots, dot i brightest in frame i and fading behind it.
i=0
while [ $i -lt 12 ]; do
    dots=$(awk -v i=$i 'BEGIN { for (j = 0; j < 12; j++) { age = (i - j + 12) % 12;
        a = j * 3.14159265 / 6; x = 24 + 17 * sin(a); y = 24 - 17 * cos(a);
        printf "-fill \"rgba(230,236,242,%.2f)\" -draw \"circle %.1f,%.1f %.1f,%.1f\" ", (255 - age * 19) / 255, x, y, x + 3.5, y } }')
    eval convert -size 48x48 xc:none $dots "$(printf 'PNG32:player_loading_%02d.png' $i)"
    i=$((i + 1))
done
