/*
 * Draws a short text over a picture in a small desktop window, which the first showAt creates and
 * later calls only move and repaint. dismiss or the destructor takes it off the desktop again.
 */
#include "media/edit/TimeToolTip.h"

#include "shell/l10n/LocalizeManager.h"

#include <BinaryData.h>

TimeToolTip::TimeToolTip (EditSlider* ownerBar)
    : background (ImageCache::getFromMemory (BinaryData::edit_tooltip_png, BinaryData::edit_tooltip_pngSize)),
      owner (ownerBar)
{
    setSize (width, background.getHeight());
    setAlwaysOnTop (true);
    setVisible (false);
}

TimeToolTip::~TimeToolTip()
{
    if (isOnDesktop())
        removeFromDesktop();
}

void TimeToolTip::showAt (const String& newText, int screenX, int screenY)
{
    text = newText;
    // With a width of 60, screenX 300 gives a left edge of 270.
    setTopLeftPosition (screenX - getWidth() / 2, screenY - getHeight());

    if (! isOnDesktop())
        addToDesktop (ComponentPeer::windowIsTemporary);

    repaint();
}

void TimeToolTip::dismiss()
{
    setVisible (false);

    if (isOnDesktop())
        removeFromDesktop();
}

void TimeToolTip::paint (Graphics& g)
{
    g.drawImage (background, 0, 0, width, background.getHeight(), 0, 0, background.getWidth(), background.getHeight());
    g.setColour (Colours::white);

    // Without a manager the default font is used; height and style are set either way.
    Font font = LocalizeManager::getInstance() != nullptr ? LocalizeManager::getInstance()->getFont ("Main") : Font();
    font.setHeight (10.0f);
    font.setStyleFlags (Font::plain);
    g.setFont (font);
    // The text stays on one line, squeezed to 70% of its width at most.
    g.drawFittedText (text, 4, 4, getWidth() - 8, 12, Justification::centred, 1, 0.7f);
}

void TimeToolTip::mouseEnter (const MouseEvent&)
{
    setVisible (false);
}
