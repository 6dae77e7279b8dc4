#include "media/players/PlayerLayout.h"

namespace PlayerLayout
{
Rectangle<int> fitMovie (int naturalWidth, int naturalHeight, int hostWidth, int hostHeight)
{
    if (naturalWidth < 1 || naturalHeight < 1)
        return {};
    const double scale = jmin (hostWidth / (double) naturalWidth, hostHeight / (double) naturalHeight);
    const int width = (int) (naturalWidth * scale);
    const int height = (int) (naturalHeight * scale);
    return { (hostWidth - width) / 2, (hostHeight - height) / 2, width, height };
}
} // namespace PlayerLayout
