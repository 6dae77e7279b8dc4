#include "shell/l10n/UIFont.h"

#include "platform/fonts/TypefaceNames.h"
#include "shell/l10n/DefaultGuiFont.h"
#include "shell/l10n/LocalizeManager.h"

Font getUIFont (const String& path)
{
    if (auto* localize = LocalizeManager::getInstance(); localize != nullptr && localize->isSupportedLocale())
        return localize->getFont (path);

    return Font (resolveTypefaceName (getDefaultGuiFontName()), 12.0f, Font::plain);
}
