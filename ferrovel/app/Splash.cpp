/*
 * Puts the start-up window on the desktop and times its removal. The constructor loads the picture
 * and formats the version text; show then pumps messages so that paint can run, and last starts
 * the timer whose callback deletes the object. The object must therefore be created with new.
 */
#include "app/Splash.h"
#include "shell/settings/FileVersion.h"

#include <BinaryData.h>

Splash::Splash()
    : endTime (0), picture (getPicture()), versionText (formatVersionText (getFileVersionText()))
{
    setOpaque (true);
}

Splash::~Splash() = default;

Image Splash::getPicture()
{
    return ImageCache::getFromMemory (BinaryData::splash_png, BinaryData::splash_pngSize);
}

String Splash::formatVersionText (const String& fileVersion)
{
    StringArray parts;
    parts.addTokens (fileVersion.replaceCharacter (',', '.'), ".", {});

    if (parts.size() < 4)
        return {};

    parts.removeRange (4, parts.size() - 4);
    return parts.joinIntoString (".");
}

void Splash::show()
{
    setName ("Ferrovel");
    setAlwaysOnTop (true);
    setVisible (true);
    centreWithSize (picture.getWidth(), picture.getHeight());
    addToDesktop (ComponentPeer::windowHasDropShadow);
    toFront (false);
    repaint();

    // Set before the 300 ms message loop, so that wait counts towards the 700 ms. The timer starts
    // only after the loop, so its callback cannot delete the object while show is still using it.
    endTime = Time::getCurrentTime() + RelativeTime::milliseconds (700);

    // Let the splash paint before the main window is built.
    MessageManager::getInstance()->runDispatchLoopUntil (300);
    repaint();

    startTimer (50);
}

void Splash::timerCallback()
{
    if (Time::getCurrentTime() > endTime)
        delete this;
}

void Splash::paint (Graphics& g)
{
    // The component is declared opaque, so paint has to cover its whole area, even when the
    // picture is not valid.
    g.fillAll (Colour (0xff808080));

    if (picture.isValid())
    {
        g.setOpacity (1.0f);
        g.drawImageAt (picture, 0, 0);
    }

    if (versionText.isNotEmpty())
    {
        g.setColour (Colour (0xff555555));
        g.setFont (Font (12.5f, Font::plain));
        g.drawText ("Version: " + versionText, 20, getHeight() - 24, getWidth() - 20, 20,
                    Justification::centredLeft, true);
    }
}
