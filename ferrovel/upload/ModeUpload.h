#pragma once

#include "media/thumbnails/FvThumbnailSuite.h"
#include "shell/modes/ModeBase.h"
#include "upload/TrademarkMarks.h"

#include <memory>

class YouTubeInputInfo;
class YouTubeLogin;
class YouTubeUploadResult;
class UploaderUIBase;
class UploadGuideSpace;
class ScrollBarEx;

/** The upload mode (ModeType::upload): a wizard of three pages that uploads the current movie to
    the video service: the details page (ModeType 6), the login page (7) and the result page (8).
    Above the pages: the title strip, the movie's thumbnail tile, a scroll bar and a link to the
    service's account-creation page. The mode never writes the mode number itself: a page change is
    asked of the main component (requestChangeCurrentMode_fromModeUpload), which calls back
    showCurrentPage through the work area. Message thread only.

    Page coordinates: a page's element at page height y is drawn at y - (s - 70), s the scroll bar's
    position. */
class ModeUpload : public ModeBase,
                   public Button::Listener,
                   public ScrollBar::Listener,
                   public FvThumbnailSuiteListener
{
public:
    ModeUpload();
    ~ModeUpload() override;

    /** Shows the wizard page of the current mode number (6 to 8); other numbers change nothing. */
    void showCurrentPage();
    void windowActivityChanged (bool isActive);

    int manageFile (int fileOperationType, const String& path) override;
    bool canChangeMode (int) override { return true; }

    void paint (Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseWheelMove (const MouseEvent&, const MouseWheelDetails&) override;

    YouTubeInputInfo& getInputInfoPage() { return *inputInfoPage; }
    YouTubeLogin& getLoginPage() { return *loginPage; }
    YouTubeUploadResult& getResultPage() { return *resultPage; }
    UploaderUIBase* getCurrentPage() const { return currentPage; }
    ScrollBar& getScrollBar();
    HyperlinkButton& getAccountLink() { return *accountLink; }
    FvThumbnailSuite* getTile() const { return tile.get(); }

    /** The full path of the current movie (current folder and file). */
    static String currentMoviePath();

    /** The tile's top at scroll position s: 200 - s on the result page, else 150 - s. */
    static int tileTop (bool resultPage, int s);
    /** The account link's top at scroll position s: 82 - s in Japanese, else 76 - s. */
    static int accountLinkTop (bool japanese, int s);

    static constexpr int guideHeight = 36, scrollBarWidth = 16, tileX = 72, tileWidth = 120, tileHeight = 110;
    static constexpr int wheelStep = 60;

private:
    void buttonClicked (Button*) override;
    void scrollBarMoved (ScrollBar*, double newRangeStart) override;
    void thumbnailClicked (FvThumbnailSuite*, const ModifierKeys&) override;

    UploaderUIBase* pageOfMode (int mode) const;
    void switchToPage (UploaderUIBase* page);
    void applyScroll (int s);
    int scrollPosition() const;
    /** The height the scroll bar shows of a page: below the title strip. */
    int visibleHeight() const;
    void makeTile();
    void startUpload();
    void paintAccountTexts (Graphics& g, int s);

    std::unique_ptr<YouTubeInputInfo> inputInfoPage;
    std::unique_ptr<YouTubeLogin> loginPage;
    std::unique_ptr<YouTubeUploadResult> resultPage;
    std::unique_ptr<UploadGuideSpace> guideSpace;
    std::unique_ptr<ScrollBarEx> scrollBar;
    std::unique_ptr<FvThumbnailSuite> tile;
    std::unique_ptr<TrademarkMarks::LinkButton> accountLink;
    Image backgroundImage, serviceLogoImage;
    String lastMoviePath;
    UploaderUIBase* currentPage = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeUpload)
};
