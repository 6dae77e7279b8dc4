/*
 * Loads the version text and the picture once, in the constructor, and paint draws from these two
 * fields; the box's size follows from the picture, so paint can simply stretch it over the whole
 * bounds.
 */
#include "shell/modes/VersionInf.h"

#include "shell/settings/FileVersion.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/dialogs/ModalDialog.h"

#include <BinaryData.h>

VersionInf::VersionInf()
{
    versionText = getFileVersionText().replace (",", ".");
    picture = ImageCache::getFromMemory (BinaryData::splash_png, BinaryData::splash_pngSize);

    if (picture.isValid())
        setSize ((int) (picture.getWidth() * 0.75), (int) (picture.getHeight() * 0.75));
    else
        setSize (452, 283);

    // The dialog's own OK: a click ends the box through FVDialog.
    addOkButton();
}

VersionInf::~VersionInf() = default;

void VersionInf::showDialog()
{
    VersionInf dialog;
    runModalDialog ("", "", "Version Information", customComponent, &dialog, false);
}

void VersionInf::paint (Graphics& g)
{
    if (picture.isValid())
        g.drawImage (picture, getLocalBounds().toFloat());

    g.setColour (Colour (0xff555555));
    g.setFont (Font (12.5f, Font::plain));
    // The row ends 4 pixels above the bottom edge: at height 283 it runs from y 259 to 279.
    g.drawText ("Version: " + versionText, 20, getHeight() - 24, getWidth() - 20, 20, Justification::centredLeft, true);
}
