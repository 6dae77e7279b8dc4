#!/bin/sh
# Draws the effect mode's pictures: the Audition and Save buttons at 86 x 28 (English and Japanese
# captions; Audition's second picture is its lit, playing state, Save's its pressed state) and the
# 320 x 240 picture shown in place of the movie for sound files.
set -e
cd "$(dirname "$0")"
latin=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
japanese=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf

# effect_button NAME LANGUAGE STATE CAPTION FONT TOP BOTTOM RIM
effect_button()
{
    convert -size 86x28 xc:none \
        \( -size 84x26 gradient:"$6-$7" \) -geometry +1+1 -composite \
        -fill none -stroke "$8" -strokewidth 1 -draw 'roundrectangle 0.5,0.5 85.5,27.5 4,4' \
        -stroke none -fill '#ffffff' -font "$5" -pointsize 13 -gravity center -annotate +0+0 "$4" \
        "PNG32:effect_$1_$2_$3.png"
}

# Audition: blue when idle, green and sunk while the audition plays.
for language in en jp; do
    if [ $language = en ]; then font=$latin; audition='Audition'; save='Save'
    else font=$japanese; audition='試聴'; save='保存'; fi
    effect_button audition $language normal "$audition" "$font" '#6aa8e8' '#2a62b0' '#173a6e'
    effect_button audition $language on     "$audition" "$font" '#2e8a3a' '#56c060' '#1a4a20'
    effect_button save $language normal "$save" "$font" '#f7b84a' '#d9800c' '#7a4500'
    effect_button save $language pressed "$save" "$font" '#c07010' '#e89a30' '#7a4500'
done

# Sound files: a loudspeaker with sound waves and a note, on dark grey.
convert -size 320x240 gradient:'#343a44-#16181c' -fill '#d8d8d8' \
    -draw 'polygon 90,100 120,100 160,60 160,180 120,140 90,140' \
    -fill none -stroke '#d8d8d8' -strokewidth 6 \
    -draw 'arc 150,85 200,155 -50,50' -draw 'arc 150,60 230,180 -50,50' \
    -stroke '#7fb0f0' -strokewidth 5 -draw 'line 262,60 262,118' -draw 'line 262,60 282,70' \
    -stroke none -fill '#7fb0f0' -draw 'ellipse 254,120 10,8 0,360' \
    PNG32:effect_sound.png
