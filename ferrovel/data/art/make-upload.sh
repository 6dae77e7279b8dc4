#!/bin/sh
# Draws the upload mode's pictures: the faint background in the bottom right corner (360 x 270,
# the program lowers its alpha further), the video service's logo (150 x 56) and the wizard's
# buttons (92 x 28, normal and mouse-over, English and Japanese): the details page's "next", the
# login page's "next" that starts the upload and its "prev".
set -e
cd "$(dirname "$0")"
latin=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
japanese=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf

convert -size 360x270 xc:none \
    -fill '#ffffff30' -draw 'circle 250,190 250,40' \
    -fill '#ffffff50' -draw 'polygon 205,115 310,190 205,265' \
    -define png:color-type=6 PNG32:upload_background.png

convert -size 150x56 xc:none \
    -fill '#ffffff' -draw 'roundrectangle 0,4 62,52 12,12' \
    -fill '#d02020' -draw 'polygon 22,16 46,28 22,40' \
    -fill '#ffffff' -font "$latin" -pointsize 22 -annotate +70+36 'Tube' \
    -define png:color-type=6 PNG32:upload_logo.png

# button NAME STATE LABEL FONT POINTSIZE ARROW
button()
{
    case "$2" in
        normal) top='#5a8fd8'; bottom='#2c5aa0'; border='#1c3a6a' ;;
        over)   top='#78aaf0'; bottom='#3a6cc0'; border='#24487e' ;;
    esac
    convert -size 92x28 xc:none \
        \( -size 90x26 gradient:"$top-$bottom" \) -geometry +1+1 -composite \
        -fill none -stroke "$border" -strokewidth 1 -draw 'roundrectangle 0.5,0.5 91.5,27.5 6,6' \
        -stroke none -fill '#ffffff' -draw "$6" \
        -font "$4" -pointsize "$5" -gravity center -annotate +0+0 "$3" \
        -define png:color-type=6 "PNG32:upload_$1_$2.png"
}

right='polygon 80,9 86,14 80,19'
left='polygon 12,9 6,14 12,19'
for state in normal over; do
    button info_next_en  $state 'Next'         "$latin"    13 "$right"
    button info_next_jp  $state '次へ'         "$japanese" 13 "$right"
    button login_next_en $state 'Upload'       "$latin"    13 "$right"
    button login_next_jp $state 'アップロード' "$japanese" 12 "$right"
    button login_prev_en $state 'Back'         "$latin"    13 "$left"
    button login_prev_jp $state '戻る'         "$japanese" 13 "$left"
done
