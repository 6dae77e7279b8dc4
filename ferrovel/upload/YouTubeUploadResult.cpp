#include "upload/YouTubeUploadResult.h"

#include "shell/l10n/LocalizeManager.h"
#include "upload/YouTubeService.h"

namespace YouTubeUploadResultLayout
{
constexpr float fontHeight = 12.0f, markHeight = 6.0f;
const Rectangle<int> confirmLinkBounds { 27, 100, 210, 24 };
constexpr int markWidth = 24, markBoxHeight = 10;
const Point<int> japaneseMarks[] = { { 64, 51 }, { 220, 71 } };
const Point<int> otherMarks[] = { { 227, 72 } };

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
    confirmLink = std::make_unique<HyperlinkButton> (message ("Area/Work/Upload/YouTubeUploadResult/Confirm"),
                                                     URL (YouTubeService::current().getMyVideosUrl()));
    confirmLink->setName ("confirmLink");
    confirmLink->setFont (font, false, Justification::centred);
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
    const auto* strings = LocalizeManager::getInstance();
    g.setColour (Colours::white);
    g.setFont (strings->getFont ("Area/Work/Upload/Win").withHeight (fontHeight).boldened());
    g.drawText (message ("Area/Work/Upload/YouTubeUploadResult/HasBeenUploaded"), Rectangle<int> (24, 48, 310, 24).translated (0, -scrollOffset),
                Justification::centredLeft, false);
    g.drawText (message ("Area/Work/Upload/YouTubeUploadResult/LinkToOpen"), Rectangle<int> (24, 68, 375, 24).translated (0, -scrollOffset),
                Justification::centredLeft, false);

    g.setFont (g.getCurrentFont().withHeight (markHeight));
    const bool japanese = strings->getLanguage() == "jp";
    const auto draw = [&] (Point<int> at) {
        g.drawText ("TM", Rectangle<int> (at.x, at.y - scrollOffset, markWidth, markBoxHeight), Justification::centredLeft, false);
    };
    if (japanese)
        for (auto at : japaneseMarks)
            draw (at);
    else
        for (auto at : otherMarks)
            draw (at);

    placeControls();
}
