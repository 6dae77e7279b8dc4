#!/bin/sh
# Draws the folder tree's art: the open/close button of an item (10 x 10: closed, the frame shown
# for one moment while it turns, open) and the icons of the four kinds of item: recorder (16 x 16),
# media folder "PC" (16 x 15), folder (16 x 14) and desktop (16 x 13). All on a transparent
# background, drawn for white text on the panel's dark grey.
set -e
cd "$(dirname "$0")"

# The button: a light triangle pointing right (closed), down-right (turning) or down (open).
convert -size 10x10 xc:none -fill '#d8d8d8' -stroke '#8a8a8a' -strokewidth 1 \
    -draw 'polygon 2.5,1 8,5 2.5,9' PNG32:tree_closed.png
convert -size 10x10 xc:none -fill '#d8d8d8' -stroke '#8a8a8a' -strokewidth 1 \
    -draw 'polygon 7.5,1.5 7.5,8 1,8' PNG32:tree_turning.png
convert -size 10x10 xc:none -fill '#d8d8d8' -stroke '#8a8a8a' -strokewidth 1 \
    -draw 'polygon 1,2.5 9,2.5 5,8' PNG32:tree_open.png

# Recorder: a small camcorder body with its lens and a red recording light.
convert -size 16x16 xc:none -fill '#4a4f57' -stroke '#c9ced6' -strokewidth 1 \
    -draw 'roundrectangle 1.5,4.5 11.5,12.5 1,1' -draw 'polygon 11.5,7 14.5,5 14.5,12 11.5,10' \
    -stroke none -fill '#9fc4ff' -draw 'circle 6.5,8.5 6.5,6.5' -fill '#ff4040' -draw 'rectangle 2,2 4,3' \
    PNG32:tree_icon_recorder.png

# Media folder: a monitor with a film strip on its screen.
convert -size 16x15 xc:none -fill '#30353c' -stroke '#c9ced6' -strokewidth 1 \
    -draw 'rectangle 0.5,0.5 15.5,10.5' -stroke none -fill '#6f9fd8' -draw 'rectangle 2,2 13,9' \
    -fill '#20242a' -draw 'rectangle 2,2 13,3 rectangle 2,8 13,9' -fill '#c9ced6' \
    -draw 'rectangle 6,11 9,12 rectangle 3,13 12,14' PNG32:tree_icon_pc.png

# Folder: a yellow folder with its tab.
convert -size 16x14 xc:none -fill '#e9b949' -stroke '#9c7420' -strokewidth 1 \
    -draw 'polygon 0.5,2.5 5.5,2.5 7,4 15.5,4 15.5,13.5 0.5,13.5' -stroke none -fill '#f6d27a' \
    -draw 'rectangle 1,6 15,13' PNG32:tree_icon_folder.png

# Desktop: a wide screen on a stand.
convert -size 16x13 xc:none -fill '#2b6cb0' -stroke '#c9ced6' -strokewidth 1 \
    -draw 'rectangle 0.5,0.5 15.5,9.5' -stroke none -fill '#c9ced6' \
    -draw 'rectangle 7,10 8,11 rectangle 4,12 11,12' PNG32:tree_icon_desktop.png

# The panel's "Function" button (44 x 23, normal and pressed): a rounded key with a gear-like mark
# and a small arrow that says a menu opens.
function_button()
{
    convert -size 44x23 xc:none \
        \( -size 40x19 gradient:"$2-$3" \) -geometry +2+2 -composite \
        -fill none -stroke '#2d2d2d' -strokewidth 1 -draw 'roundrectangle 1.5,1.5 42.5,21.5 4,4' \
        -stroke none -fill "$4" -draw 'circle 15,11.5 15,6.5' -fill "$2" -draw 'circle 15,11.5 15,9.5' \
        -fill "$4" -draw 'polygon 27,9 35,9 31,14' "PNG32:folder_function_$1.png"
}
function_button normal '#8d8d8d' '#4e4e4e' '#f0f0f0'
function_button pressed '#3e3e3e' '#6a6a6a' '#d0d0d0'
