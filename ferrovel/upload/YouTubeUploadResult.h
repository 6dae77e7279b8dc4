#pragma once

#include "upload/UploaderUIBase.h"

#include <memory>

/** The upload wizard's last page (ModeType 8): the movie has been uploaded, with a link that opens
    the service's page of the user's own videos in the browser. Message thread only. */
class YouTubeUploadResult : public UploaderUIBase
{
public:
    YouTubeUploadResult();

    HyperlinkButton& getConfirmLink() { return *confirmLink; }

    void paintPage (Graphics& g) override;

private:
    void placeControls();

    std::unique_ptr<HyperlinkButton> confirmLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YouTubeUploadResult)
};
