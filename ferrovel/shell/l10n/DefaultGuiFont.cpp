/*
 * Leaves the choice of interface face to fontconfig's generic sans-serif family.
 */
#include "shell/l10n/DefaultGuiFont.h"

#include "platform/fonts/FontconfigFamily.h"

String getDefaultGuiFontName()
{
    return findFontconfigFamily ("sans-serif");
}
