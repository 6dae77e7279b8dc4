#!/bin/sh
# Draws the function bar's mode buttons (121 x 32, English and Japanese sets: normal, pressed and
# current), the Help button (28 x 24, normal and pressed), the dialog buttons (64 x 19, normal and
# pressed; their captions are drawn by the program) and the progress bar tile (32 x 16, repeats
# horizontally). The mode buttons sit side by side as one segmented strip on the grey bar.
set -e
cd "$(dirname "$0")"
latin=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
japanese=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf

# Icons are drawn in a 16 x 16 box whose top-left corner is at (12, 8).
icon_view='rectangle 12,8 18,14 rectangle 21,8 27,14 rectangle 12,17 18,23 rectangle 21,17 27,23'
icon_edit='rectangle 12,15 27,17 polygon 13,9 17,9 15,13 polygon 22,9 26,9 24,13 rectangle 14,19 16,23 rectangle 23,19 25,23'
icon_effect='rectangle 13,8 14,23 rectangle 19,8 20,23 rectangle 25,8 26,23 rectangle 11,17 16,19 rectangle 17,11 22,13 rectangle 23,19 28,21'
icon_upload='polygon 19.5,7 27,15 23,15 23,20 16,20 16,15 12,15 rectangle 12,22 27,24'

# mode_button NAME STATE LABEL FONT POINTSIZE ICON
mode_button()
{
    case "$2" in
        normal)  top='#fbfbfb'; bottom='#d0d0d0'; border='#6e6e6e'; ink='#2d2d2d'; shift=0 ;;
        pressed) top='#b4b4b4'; bottom='#d6d6d6'; border='#5a5a5a'; ink='#1e1e1e'; shift=1 ;;
        current) top='#f7b84a'; bottom='#d9800c'; border='#9c5a00'; ink='#ffffff'; shift=0 ;;
    esac
    convert -size 121x32 xc:none \
        \( -size 119x30 gradient:"$top-$bottom" \) -geometry +1+1 -composite \
        -fill none -stroke "$border" -strokewidth 1 -draw 'roundrectangle 0.5,0.5 120.5,31.5 5,5' \
        -stroke none -fill '#ffffff50' -draw 'line 3,1.5 117,1.5' \
        -fill "$ink" -draw "translate 0,$shift $6" \
        -font "$4" -pointsize "$5" -gravity center -annotate "+14+$shift" "$3" \
        -channel A -fx 'a' +channel \
        -define png:color-type=6 "PNG32:func_$1_$2.png"
}

for state in normal pressed current; do
    mode_button view_en    $state 'View'    "$latin" 13 "$icon_view"
    mode_button edit_en    $state 'Edit'    "$latin" 13 "$icon_edit"
    mode_button effect_en  $state 'Effect'  "$latin" 13 "$icon_effect"
    mode_button upload_en  $state 'Upload'  "$latin" 13 "$icon_upload"
    mode_button view_jp    $state '表示'         "$japanese" 13 "$icon_view"
    mode_button edit_jp    $state '編集'         "$japanese" 13 "$icon_edit"
    mode_button effect_jp  $state 'エフェクト'   "$japanese" 12 "$icon_effect"
    mode_button upload_jp  $state 'アップロード' "$japanese" 12 "$icon_upload"
done

# help_button STATE TOP BOTTOM
help_button()
{
    convert -size 28x24 xc:none \
        \( -size 22x22 gradient:"$2-$3" \( -size 22x22 xc:black -fill white -draw 'circle 10.5,10.5 10.5,0.5' \) \
           -alpha off -compose CopyOpacity -composite \) -geometry +3+1 -compose over -composite \
        -fill none -stroke '#5a5a5a' -strokewidth 1 -draw 'circle 13.5,11.5 13.5,1' \
        -stroke none -fill '#2d2d2d' -font "$latin" -pointsize 15 -gravity center -annotate +0+0 '?' \
        "PNG32:help_$1.png"
}
help_button normal '#fbfbfb' '#c8c8c8'
help_button pressed '#a8a8a8' '#d4d4d4'

# dialog_button NAME TOP BOTTOM
dialog_button()
{
    convert -size 64x19 xc:none \
        \( -size 62x17 gradient:"$2-$3" \) -geometry +1+1 -composite \
        -fill none -stroke '#1e1e1e' -strokewidth 1 -draw 'roundrectangle 0.5,0.5 63.5,18.5 3,3' \
        -stroke none -fill '#ffffff60' -draw 'line 3,1.5 60,1.5' \
        "PNG32:$1.png"
}
dialog_button dialog_button '#f4f4f4' '#c4c4c4'
dialog_button dialog_button_pressed '#a4a4a4' '#cfcfcf'

# Progress tile: diagonal stripes with a period of 16 pixels, so that the tile repeats seamlessly.
convert -size 32x16 xc:'#d9800c' -fill '#f7b84a' \
    -draw 'polygon -16,16 -8,16 8,0 0,0' -draw 'polygon 0,16 8,16 24,0 16,0' \
    -draw 'polygon 16,16 24,16 40,0 32,0' -draw 'polygon 32,16 40,16 56,0 48,0' \
    -fill '#ffffff40' -draw 'rectangle 0,0 31,1' -fill '#00000030' -draw 'rectangle 0,14 31,15' \
    PNG32:progress_tile.png
