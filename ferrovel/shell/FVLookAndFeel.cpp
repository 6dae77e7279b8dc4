/*
 * Keeps the title typeface and supplies menu and combo box fonts: the "Main" font, with its own
 * height replaced.
 */
#include "shell/FVLookAndFeel.h"
#include "shell/LocalizeManager.h"

FVLookAndFeel::FVLookAndFeel (const String& typeface)
    : titleTypeface (typeface)
{
}

static Font mainFont (float height)
{
    return LocalizeManager::getInstance()->getFont ("Main").withHeight (height);
}

Font FVLookAndFeel::getPopupMenuFont()
{
    return mainFont (14.0f);
}

Font FVLookAndFeel::getComboBoxFont (ComboBox&)
{
    return mainFont (12.0f);
}
