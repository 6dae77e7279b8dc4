#include "media/players/PlayerLayout.h"

namespace PlayerLayout
{
Rectangle<int> fitMovie (int naturalWidth, int naturalHeight, int hostWidth, int hostHeight)
{
    if (naturalWidth < 1 || naturalHeight < 1)
        return {};
    hostWidth = jmax (0, hostWidth);
    hostHeight = jmax (0, hostHeight);

    // Whole numbers throughout: a scale in floating point turns an exact fit such as 120 into 980
    // into 979.99..., one pixel short of the host.
    const int64 w = naturalWidth, h = naturalHeight, hostW = hostWidth, hostH = hostHeight;
    const bool widthDecides = hostW * h <= hostH * w;
    const int width = widthDecides ? hostWidth : (int) (w * hostH / h);
    const int height = widthDecides ? (int) (h * hostW / w) : hostHeight;
    return { (hostWidth - width) / 2, (hostHeight - height) / 2, width, height };
}
} // namespace PlayerLayout
