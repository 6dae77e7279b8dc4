// Shapes to and from the graphics library's regions, which use the same band words.
#include "geometry/shape.h"

#include "x-alloc.h"

#include <climits>
#include <cstring>

namespace {

// A band list as shapes require it: {INT_MIN, 2} first, bands with an even number of strictly
// increasing x values and increasing y, no two equal consecutive bands, a last band without spans and
// the terminator as the last word. Anything else would make the shape operations read past the data or
// mistake it for a rectangle.
bool well_formed(const int32_t *data, size_t count)
{
    if (count < 3 || data[0] != INT_MIN || data[1] != 2 || data[count - 1] != INT_MAX)
        return false;
    size_t i = 0;
    size_t previous = SIZE_MAX;
    while (i < count - 1) {
        if (count - 1 - i < 2)
            return false;
        const int32_t n = data[i + 1];
        if (n < 2 || (n & 1) != 0 || size_t(n) > count - 1 - i)
            return false;
        if (previous != SIZE_MAX) {
            if (data[i] <= data[previous] || data[i] == INT_MAX)
                return false;
            if (data[previous + 1] == n &&
                std::memcmp(data + previous + 2, data + i + 2, size_t(n - 2) * sizeof(int32_t)) == 0)
                return false;
        }
        for (int32_t k = 3; k < n; ++k)
            if (data[i + k] <= data[i + k - 1])
                return false;
        previous = i;
        i += size_t(n);
    }
    return i == count - 1 && data[previous + 1] == 2;
}

} // namespace

DRSRegionRef TN::shape_create_region(const Shape *shape)
{
    if (shape_is_empty(shape))
        return DRSNewEmptyRegion();
    return DRSNewRegionWithData(shape_words(shape) + 2, size_t(shape_word_count(shape) - 2) * sizeof(int32_t));
}

TN::Shape *TN::shape_new_from_region(DRSRegionRef region)
{
    if (!region || DRSRegionIsEmpty(region))
        return shape_empty();
    const int32_t *data = nullptr;
    size_t length = 0;
    if (!DRSGetRegionData(region, &data, &length))
        return shape_empty();
    return shape_new_from_band_words(data, length);
}

TN::Shape *TN::shape_new_from_band_words(const int32_t *data, size_t length)
{
    if (!data || length % sizeof(int32_t) != 0)
        return shape_empty();
    const size_t count = length / sizeof(int32_t);
    if (!well_formed(data, count) || count == 3 || count > size_t(INT_MAX) - 2)
        return shape_empty();
    const size_t words = count + 2;
    auto *copy = static_cast<int32_t *>(x_alloc(words * sizeof(int32_t)));
    if (!copy)
        return shape_empty();
    copy[0] = 1;
    copy[1] = int32_t(words);
    std::memcpy(copy + 2, data, length);
    return reinterpret_cast<Shape *>(copy);
}
