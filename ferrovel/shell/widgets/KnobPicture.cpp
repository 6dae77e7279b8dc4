/*
 * Gets the knob picture from the program's embedded data.
 */
#include "shell/widgets/KnobPicture.h"

#include <BinaryData.h>

Image getKnobPicture()
{
    return ImageCache::getFromMemory (BinaryData::look_knob_png, BinaryData::look_knob_pngSize);
}
