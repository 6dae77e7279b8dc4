#pragma once

#include <JuceHeader.h>

/** The thumbnail page's side of the field; message thread (jpegReady's reports included, which
    arrive while the message thread is blocked). */
class ThumbnailFieldListener
{
public:
    virtual ~ThumbnailFieldListener() = default;
    /** "" means no usable file. */
    virtual void thumbnailFileSelected (const String& fileName) = 0;
    virtual void openFileInPlayer() = 0;
    virtual void showThumbnailMenu() = 0;
    virtual void thumbnailFilesChanged() = 0;
    virtual void scrollToShow (int top, int bottom) = 0;
    virtual void scrollKeyPressed (const KeyPress&) {}
    virtual void deleteKeyPressed() {}
    /** Moves the view up by delta pixels (down for a negative delta). */
    virtual void scrollBy (int /*delta*/) {}
};
