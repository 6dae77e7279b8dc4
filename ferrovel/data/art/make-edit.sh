#!/bin/sh
# Draws the edit mode's pictures: the 35 x 20 buttons (normal and pressed; Play also while on, Volume
# also muted), Save at 86 x 28 (English and Japanese captions), the position bar's 12 x 12 thumb, the
# 35 x 30 start and end markers, the 42 x 27 time tooltip background and the 320 x 240 picture shown
# in place of the movie for sound files.
set -e
cd "$(dirname "$0")"
latin=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
japanese=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf

# Icons are drawn in the button's 35 x 20 box, roughly in its middle.
icon_setstart='rectangle 12,4 13,15 polygon 15,4 23,9.5 15,15'
icon_setend='rectangle 21,4 22,15 polygon 19,4 11,9.5 19,15'
icon_left='polygon 21,4 13,9.5 21,15'
icon_right='polygon 14,4 22,9.5 14,15'
icon_play='polygon 14,4 23,9.5 14,15'
icon_stop='rectangle 13,5 15,14 rectangle 19,5 21,14'
icon_next='polygon 11,4 18,9.5 11,15 polygon 18,4 25,9.5 18,15'
icon_prev='polygon 24,4 17,9.5 24,15 polygon 17,4 10,9.5 17,15'
icon_camera='rectangle 10,6 25,15 rectangle 14,4 19,6 fill #3c3c3c circle 17.5,10.5 17.5,8 fill #e8e8e8 circle 17.5,10.5 17.5,9'
icon_volume='polygon 11,8 14,8 18,4 18,15 14,11 11,11 fill none stroke #e8e8e8 stroke-width 1 arc 17,5 24,14 -60,60'
icon_mute='polygon 11,8 14,8 18,4 18,15 14,11 11,11 fill none stroke #e05050 stroke-width 1.5 line 20,6 25,13 line 25,6 20,13'

# small_button NAME STATE ICON: STATE normal, pressed or on (lit)
small_button()
{
    case "$2" in
        normal)  top='#6a6a6a'; bottom='#3e3e3e'; ink='#e8e8e8' ;;
        pressed) top='#2e2e2e'; bottom='#505050'; ink='#ffffff' ;;
        on)      top='#b03030'; bottom='#701818'; ink='#ffffff' ;;
    esac
    convert -size 35x20 xc:none \
        \( -size 33x18 gradient:"$top-$bottom" \) -geometry +1+1 -composite \
        -fill none -stroke '#202020' -strokewidth 1 -draw 'roundrectangle 0.5,0.5 34.5,19.5 3,3' \
        -stroke none -fill "$ink" -draw "$3" \
        "PNG32:edit_$1_$2.png"
}

for state in normal pressed; do
    small_button setstart  $state "$icon_setstart"
    small_button setstartl $state "$icon_left"
    small_button setstartr $state "$icon_right"
    small_button setend    $state "$icon_setend"
    small_button setendl   $state "$icon_left"
    small_button setendr   $state "$icon_right"
    small_button play      $state "$icon_play"
    small_button next      $state "$icon_next"
    small_button prev      $state "$icon_prev"
    small_button snapshot  $state "$icon_camera"
    small_button volume    $state "$icon_volume"
    small_button mute      $state "$icon_mute"
done
small_button play on "$icon_stop"

# save_button LANGUAGE STATE CAPTION FONT
save_button()
{
    case "$2" in
        normal)  top='#f7b84a'; bottom='#d9800c' ;;
        pressed) top='#c07010'; bottom='#e89a30' ;;
    esac
    convert -size 86x28 xc:none \
        \( -size 84x26 gradient:"$top-$bottom" \) -geometry +1+1 -composite \
        -fill none -stroke '#7a4500' -strokewidth 1 -draw 'roundrectangle 0.5,0.5 85.5,27.5 4,4' \
        -stroke none -fill '#ffffff' -font "$4" -pointsize 13 -gravity center -annotate +0+0 "$3" \
        "PNG32:edit_save_$1_$2.png"
}
for state in normal pressed; do
    save_button en $state 'Save' "$latin"
    save_button jp $state '保存' "$japanese"
done

# The position bar's thumb: a light knob.
convert -size 12x12 xc:none -fill '#f0f0f0' -stroke '#505050' -strokewidth 1 -draw 'circle 5.5,5.5 5.5,0.5' \
    -stroke none -fill '#ffffff' -draw 'circle 4.5,4 4.5,2.5' PNG32:edit_thumb.png

# Markers: the top 10 rows are a gap (not grabbable); the flag hangs below, with its pole on the
# range side (the start marker's right edge, the end marker's left edge).
convert -size 35x30 xc:none -fill '#e03030' -stroke '#600000' -strokewidth 1 \
    -draw 'polygon 34.5,10.5 34.5,29.5 6.5,29.5 6.5,14.5' -stroke none -fill '#ffffff' \
    -font "$latin" -pointsize 11 -annotate +16+26 'IN' PNG32:edit_marker_start.png
convert -size 35x30 xc:none -fill '#e03030' -stroke '#600000' -strokewidth 1 \
    -draw 'polygon 0.5,10.5 0.5,29.5 28.5,29.5 28.5,14.5' -stroke none -fill '#ffffff' \
    -font "$latin" -pointsize 11 -annotate +3+26 'OUT' PNG32:edit_marker_end.png

# Time tooltip background: a dark balloon whose point sits at the middle of the bottom edge.
convert -size 42x27 xc:none -fill '#202020e0' -stroke '#c8c8c8' -strokewidth 1 \
    -draw 'roundrectangle 0.5,0.5 41.5,20.5 3,3' -stroke none \
    -draw 'polygon 16,20 26,20 21,26' PNG32:edit_tooltip.png

# Sound files: a loudspeaker with sound waves on dark grey.
convert -size 320x240 gradient:'#3a3a3a-#1a1a1a' -fill '#d0d0d0' \
    -draw 'polygon 100,100 130,100 170,60 170,180 130,140 100,140' \
    -fill none -stroke '#d0d0d0' -strokewidth 6 \
    -draw 'arc 160,85 210,155 -50,50' -draw 'arc 160,60 240,180 -50,50' \
    PNG32:edit_sound.png
