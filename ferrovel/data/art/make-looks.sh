#!/bin/sh
# Draws the pictures of the look-and-feels: the 12 x 12 slider knob (a shaded dot with a transparent
# surround), the effect menus' combo-box body (109 x 25, stretched to the box's width) and arrow
# button (21 x 25), and the mouse-over picture of the update dialogs' OK button (64 x 19).
set -e
cd "$(dirname "$0")"

# Slider knob: a light sphere with a dark rim, lit from the top left.
convert -size 12x12 xc:none \
    \( -size 12x12 radial-gradient:'#ffffff-#8c8c8c' -distort SRT '-1.5,-1.5 1 0 0,0' \
       \( -size 12x12 xc:black -fill white -draw 'circle 5.5,5.5 5.5,0.6' \) \
       -alpha off -compose CopyOpacity -composite \) -compose over -composite \
    -fill none -stroke '#3c3c3c' -strokewidth 1 -draw 'circle 5.5,5.5 5.5,0.5' \
    PNG32:look_knob.png

# Combo-box body: a dark rounded field with a light rim; its right end meets the arrow button.
convert -size 109x25 xc:none \
    \( -size 107x23 gradient:'#5a5a5a-#2c2c2c' \) -geometry +1+1 -composite \
    -fill none -stroke '#9a9a9a' -strokewidth 1 -draw 'roundrectangle 0.5,0.5 116.5,24.5 4,4' \
    -stroke none -fill '#ffffff30' -draw 'line 3,1.5 108,1.5' \
    PNG32:effect_combo_body.png

# Combo-box arrow button: the same field with a divider on its left and a white triangle.
convert -size 21x25 xc:none \
    \( -size 20x23 gradient:'#6a6a6a-#363636' \) -geometry +0+1 -composite \
    -fill none -stroke '#9a9a9a' -strokewidth 1 -draw 'roundrectangle -8.5,0.5 20.5,24.5 4,4' \
    -stroke '#1e1e1e' -draw 'line 0.5,2 0.5,22' \
    -stroke none -fill '#ffffff' -draw 'polygon 6,10 15,10 10.5,16' \
    PNG32:effect_combo_arrow.png

# Dialog OK button under the mouse: the dialog button lit a little.
convert -size 64x19 xc:none \
    \( -size 62x17 gradient:'#ffffff-#d8d8d8' \) -geometry +1+1 -composite \
    -fill none -stroke '#1e1e1e' -strokewidth 1 -draw 'roundrectangle 0.5,0.5 63.5,18.5 3,3' \
    -stroke none -fill '#ffffff90' -draw 'line 3,1.5 60,1.5' \
    PNG32:dialog_button_over.png
