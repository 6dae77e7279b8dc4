/*
 * Chooses between the message file's typeface and the desktop's by whether the locale is
 * supported.
 */
#include "shell/l10n/UIFont.h"

#include "platform/fonts/TextFont.h"
#include "platform/fonts/TypefaceNames.h"
#include "shell/l10n/DefaultGuiFont.h"
#include "shell/l10n/LocalizeManager.h"

Font getUIFont (const String& path)
{
    auto* localize = LocalizeManager::getInstance();

    if (localize != nullptr && localize->isSupportedLocale())
        return localize->getFont (path);

    // Also reached without a manager, while one is being made; no text can be checked then.
    const Font interfaceFont (resolveTypefaceName (getDefaultGuiFontName()), 12.0f, Font::plain);
    return localize != nullptr ? fontForText (interfaceFont, localize->getMessage (path)) : interfaceFont;
}
