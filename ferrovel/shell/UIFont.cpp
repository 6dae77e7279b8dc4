/*
 * Picks the font for a message path: the localised one, or Fontconfig's default family for
 * unsupported locales.
 */
#include "shell/UIFont.h"

#include "shell/DefaultGuiFont.h"
#include "shell/LocalizeManager.h"

Font getUIFont (const String& path)
{
    auto* localize = LocalizeManager::getInstance();

    if (localize->isSupportedLocale())
        return localize->getFont (path);

    return Font (getDefaultGuiFontName(), 12.0f, Font::plain);
}
