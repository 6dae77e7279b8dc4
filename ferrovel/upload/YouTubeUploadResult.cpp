/*
 * Shows two localized lines of text and an underlined link to the user's own videos. The
 * constructor builds the link and places it once; each paint then draws the lines shifted by the
 * scroll offset and places the link again.
 */
#include "upload/YouTubeUploadResult.h"

#include "platform/fonts/TextFont.h"
#include "shell/l10n/LocalizeManager.h"
#include "upload/TrademarkMarks.h"
#include "upload/YouTubeService.h"

namespace YouTubeUploadResultLayout
{
constexpr float fontHeight = 12.0f;
const Rectangle<int> confirmLinkBounds { 27, 100, 210, 24 };

struct PageLine
{
    const char* path;
    Rectangle<int> bounds;
};

const PageLine pageLines[] = {
    { "Area/Work/Upload/YouTubeUploadResult/HasBeenUploaded", { 24, 48, 310, 24 } },
    { "Area/Work/Upload/YouTubeUploadResult/LinkToOpen", { 24, 68, 375, 24 } },
};

String message (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}
} // namespace YouTubeUploadResultLayout

using namespace YouTubeUploadResultLayout;

YouTubeUploadResult::YouTubeUploadResult()
{
    setName ("YouTubeUploadResult");
    contentHeight = pageContentHeight;

    auto font = LocalizeManager::getInstance()->getFont ("Area/Work/Upload/Win").withHeight (fontHeight);
    font.setUnderline (true);
    // The address is read from the current service here, so a later setCurrent does not change the
    // link of a page that already exists.
    confirmLink = std::make_unique<HyperlinkButton> (message ("Area/Work/Upload/YouTubeUploadResult/Confirm"),
                                                     URL (YouTubeService::current().getMyVideosUrl()));
    confirmLink->setName ("confirmLink");
    // The font is picked for the button's own text, so the link must exist first; false keeps the
    // height at fontHeight instead of fitting it to the button.
    confirmLink->setFont (fontForText (font, confirmLink->getButtonText()), false, Justification::centred);
    confirmLink->setColour (HyperlinkButton::textColourId, Colours::white);
    controls.add (confirmLink.get());
    placeControls();
}

void YouTubeUploadResult::placeControls()
{
    placeControl (*confirmLink, confirmLinkBounds);
}

void YouTubeUploadResult::paintPage (Graphics& g)
{
    const auto font = LocalizeManager::getInstance()->getFont ("Area/Work/Upload/Win").withHeight (fontHeight).boldened();
    g.setColour (Colours::white);

    // The table holds unscrolled positions: with a scrollOffset of 20, the first line's top moves
    // from 48 to 28.
    for (const auto& line : pageLines)
        TrademarkMarks::drawText (g, message (line.path), font, line.bounds.translated (0, -scrollOffset));

    placeControls();
}
