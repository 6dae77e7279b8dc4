#pragma once

namespace FerrovelTest
{
/** The smallest category document the upload details page can use: one assignable category. */
constexpr const char* oneCategoryDocument =
    "<cats xmlns:yt=\"urn:test\"><c term=\"Music\" label=\"Music\"><yt:assignable/></c></cats>";
} // namespace FerrovelTest
