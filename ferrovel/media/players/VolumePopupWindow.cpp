/*
 * Moves one slider between two homes: a hidden child of the owner and a small desktop window of
 * its own. The constructor sets the slider up once; open and close then switch it back and forth,
 * its opaque flag recording which state it is in. This object also listens to presses on the
 * slider so that the owner's window keeps the keyboard.
 */
#include "media/players/VolumePopupWindow.h"

#include "media/edit/PopupSlider.h"

VolumePopupWindow::VolumePopupWindow (PopupSlider& slider, Component& ownerComponent, Colour background,
                                      Slider::Listener* listener)
    : popup (slider), owner (ownerComponent)
{
    owner.addAndMakeVisible (popup);
    popup.setVisible (false);
    popup.setSliderStyle (Slider::LinearVertical);
    popup.setTextBoxStyle (Slider::NoTextBox, true, 30, 12);
    popup.setRange (0.0, 1.0, 0.01);
    popup.setColour (Slider::backgroundColourId, background);
    popup.addListener (listener);
    popup.setWantsKeyboardFocus (false);
    popup.setMouseClickGrabsKeyboardFocus (false);
    popup.setBroughtToFrontOnMouseClick (false);
    popup.addMouseListener (this, true);
}

VolumePopupWindow::~VolumePopupWindow()
{
    // The slider outlives this object and would otherwise call a dead listener.
    popup.removeMouseListener (this);
}

bool VolumePopupWindow::isShown() const
{
    return popup.isOpaque();
}

void VolumePopupWindow::open (double value, NotificationType notification)
{
    if (isShown())
        return;
    popup.setValue (value, notification);
    // Set before addToDesktop, since changing opacity on a desktop component makes JUCE rebuild
    // its window; close clears it after removal for the same reason.
    popup.setOpaque (true);
    popup.setVisible (true);
    popup.toFront (false);
    popup.addToDesktop (ComponentPeer::windowIsTemporary | ComponentPeer::windowIgnoresKeyPresses);
    popup.repaint();
}

void VolumePopupWindow::close()
{
    if (! isShown())
        return;
    popup.setVisible (false);
    popup.removeFromDesktop();
    popup.setOpaque (false);
    owner.addChildComponent (popup);
}

bool VolumePopupWindow::holdsMouse (Point<int> p, int left, int top, int right, int bottom)
{
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
}

void VolumePopupWindow::mouseDown (const MouseEvent&)
{
    // The press has just focused the pop-up's window: the owner's window takes the focus back
    // before anyone sees it go.
    if (auto* ownerPeer = owner.getPeer(); ownerPeer != nullptr && popup.isOnDesktop())
        ownerPeer->grabFocus();
}
