/*
 * Runs the upload screen: it owns the input, login and result pages, shows one of them at a time,
 * and draws the background, logo and account texts around them. Becoming visible opens the input
 * page; buttons request a mode change from the listener, and showCurrentPage turns the current
 * mode into a page through switchToPage. The scroll bar's start is the one scroll position:
 * applyScroll moves page and tile by it, and paint reads it for the rest. startUpload copies the
 * fields of both entry pages into the shared YouTubeUploader, which the destructor deletes.
 */
#include "upload/ModeUpload.h"

#include "media/thumbnails/ScrollBarEx.h"
#include "shell/settings/ThumbnailCacheFolder.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/modes/FileOperationType.h"
#include "shell/modes/ModeType.h"
#include "shell/settings/ApplicationState.h"
#include "upload/TrademarkMarks.h"
#include "upload/UploadArt.h"
#include "upload/UploadGuideSpace.h"
#include "upload/YouTubeInputInfo.h"
#include "upload/YouTubeLogin.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploadResult.h"
#include "upload/YouTubeUploader.h"

namespace ModeUploadLayout
{
constexpr float textHeight = 12.0f;
constexpr float backgroundAlpha = 0.25f, logoScale = 0.7f, logoInset = 0.15f;
constexpr int logoX = 24, logoY = 41;
constexpr int tileTopOnPages = 150, tileTopOnResult = 200;
// The constructor replaces the zero width with linkWidth, and paintAccountTexts later moves the
// link to follow the scroll.
const Rectangle<int> accountLinkBounds { 70, 410, 0, 24 };
constexpr int accountLinkX = 238, accountLinkHeight = 18;

struct ExplanationLine
{
    const char* path;
    Rectangle<int> bounds;
};

const ExplanationLine japaneseLines[] = {
    { "Area/Work/Upload/SiteSelect/NecessaryYouTubeAccount1", { 240, 54, 255, 18 } },
    { "Area/Work/Upload/SiteSelect/NecessaryYouTubeAccount2", { 240, 68, 240, 18 } },
};
const ExplanationLine otherLines[] = {
    { "Area/Work/Upload/SiteSelect/NecessaryYouTubeAccount1", { 240, 58, 240, 18 } },
};


// The box that reports a failed upload, by the page's error code; a cancel or a failure of the
// transfer itself shows none.
struct FailureMessage
{
    int errorCode;
    const char* path;
};

const FailureMessage failureMessages[] = {
    { UploaderUIBase::movieMissing, "Area/Work/Upload/Dialog/FileNotExist" },
    { UploaderUIBase::loginFailed, "Area/Work/Upload/Dialog/LoginMiss" },
    { UploaderUIBase::noConnection, "Other/Dialog/ErrConnectInternet" },
};

// Null means that no box is shown: startUpload reads it that way.
const char* failureMessagePath (int errorCode)
{
    for (const auto& m : failureMessages)
        if (m.errorCode == errorCode)
            return m.path;
    return nullptr;
}

String message (const String& path)
{
    return LocalizeManager::getInstance()->getMessage (path);
}

bool isJapanese()
{
    return LocalizeManager::getInstance()->getLanguage() == "jp";
}

Font mainFont()
{
    return LocalizeManager::getInstance()->getFont ("Main").withHeight (textHeight);
}

/** The link's width: its text and marks in the plain font, and a little room. */
int linkWidth (const String& text)
{
    // Rounded up so that no part of a pixel is cut off: a text 100.2 wide gives 101 + 4 = 105.
    return roundToInt (std::ceil (TrademarkMarks::getWidth (text, mainFont()))) + 4;
}
} // namespace ModeUploadLayout

using namespace ModeUploadLayout;

ModeUpload::ModeUpload()
{
    setName ("ModeUpload");

    inputInfoPage = std::make_unique<YouTubeInputInfo> (this);
    loginPage = std::make_unique<YouTubeLogin> (this);
    resultPage = std::make_unique<YouTubeUploadResult>();
    for (auto* page : { static_cast<Component*> (inputInfoPage.get()), static_cast<Component*> (loginPage.get()),
                        static_cast<Component*> (resultPage.get()) })
        addChildComponent (page);

    guideSpace = std::make_unique<UploadGuideSpace>();
    // Pages scroll beneath this strip, so it must stay above them.
    guideSpace->setAlwaysOnTop (true);
    addAndMakeVisible (*guideSpace);

    scrollBar = std::make_unique<ScrollBarEx>();
    scrollBar->addListener (this);
    addAndMakeVisible (*scrollBar);

    auto linkFont = mainFont();
    linkFont.setUnderline (true);
    const auto linkText = message ("Area/Work/Upload/SiteSelect/RegisterYouTubeAccount");
    accountLink = std::make_unique<TrademarkMarks::LinkButton> (linkText, URL (YouTubeService::current().getAccountCreationUrl()));
    accountLink->setName ("accountLink");
    accountLink->setLinkFont (linkFont, Justification::centredLeft);
    accountLink->setColour (HyperlinkButton::textColourId, Colours::white);
    accountLink->setBounds (accountLinkBounds.withWidth (linkWidth (linkText)));
    addAndMakeVisible (*accountLink);

    // The picture is shared through the image cache: fade a copy of its own.
    backgroundImage = UploadArt::picture ("upload_background").createCopy();
    if (backgroundImage.isValid())
        backgroundImage.multiplyAllAlphas (backgroundAlpha);
    serviceLogoImage = UploadArt::picture ("upload_logo");
}

ModeUpload::~ModeUpload()
{
    // The page must still exist to take its controls back, and the tile goes before the shared
    // images are released. Their release is tied to the tile because makeTile loads them only when
    // it makes one. Children leave the component before the pages are destroyed.
    if (currentPage != nullptr)
        currentPage->hideControls (this);
    if (tile != nullptr)
    {
        tile.reset();
        FvThumbnailSuite::releaseSharedImages();
    }
    scrollBar->removeListener (this);
    removeAllChildren();
    inputInfoPage.reset();
    loginPage.reset();
    resultPage.reset();
    guideSpace.reset();
    scrollBar.reset();
    accountLink.reset();
    YouTubeUploader::deleteInstance();
}

ScrollBar& ModeUpload::getScrollBar()
{
    return *scrollBar;
}

String ModeUpload::currentMoviePath()
{
    return ApplicationState::getCurrentFolder().getChildFile (ApplicationState::getCurrentFileName()).getFullPathName();
}

int ModeUpload::tileTop (bool onResultPage, int s)
{
    return (onResultPage ? tileTopOnResult : tileTopOnPages) - s;
}

int ModeUpload::accountLinkTop (bool japanese, int s)
{
    // The Japanese text has two lines, so its link starts lower: scrolled by 20, at 62 rather than
    // 56.
    return (japanese ? 82 : 76) - s;
}

int ModeUpload::manageFile (int, const String&)
{
    return FileOperationType::notHandled;
}

void ModeUpload::windowActivityChanged (bool isActive)
{
    inputInfoPage->windowActivityChanged (isActive);
    loginPage->windowActivityChanged (isActive);
    resultPage->windowActivityChanged (isActive);
}

// Gives null for a mode that is not one of the upload pages; showCurrentPage then leaves the
// present page alone.
UploaderUIBase* ModeUpload::pageOfMode (int mode) const
{
    switch (mode)
    {
        case ModeType::uploadInputInfo: return inputInfoPage.get();
        case ModeType::uploadLogin:     return loginPage.get();
        case ModeType::uploadResult:    return resultPage.get();
        default:                        return nullptr;
    }
}

void ModeUpload::visibilityChanged()
{
    if (isVisible())
    {
        inputInfoPage->fillCategories();
        makeTile();
        // lastMoviePath is written when the screen hides, so coming back with the same movie does
        // not reset the fields, while another movie brings fresh defaults.
        if (currentMoviePath() != lastMoviePath)
            inputInfoPage->setDefaults();
        switchToPage (inputInfoPage.get());
        return;
    }

    if (currentPage != nullptr)
        currentPage->hideControls (this);
    currentPage = nullptr;
    if (tile != nullptr)
    {
        tile.reset();
        FvThumbnailSuite::releaseSharedImages();
    }
    lastMoviePath = currentMoviePath();
}

void ModeUpload::showCurrentPage()
{
    if (auto* page = pageOfMode (ApplicationState::getCurrentMode()))
        switchToPage (page);
}

void ModeUpload::switchToPage (UploaderUIBase* page)
{
    // The old page hides its controls before the new one shows its own. The new page must not be
    // null, which both callers ensure.
    if (currentPage != nullptr)
        currentPage->hideControls (this);
    currentPage = page;
    currentPage->showControls (this);
    accountLink->setVisible (page != resultPage.get());
    guideSpace->toFront (false);

    // The limits go in before the range, because the bar clips a range to its limits. Both calls
    // are silent, so applyScroll is called by hand at the end.
    scrollBar->setRangeLimits (0.0, (double) page->getContentHeight(), dontSendNotification);
    scrollBar->setCurrentRange (0.0, (double) visibleHeight(), dontSendNotification);
    page->setScrollOffset (UploaderUIBase::initialScrollOffset);
    applyScroll (scrollPosition());
}

int ModeUpload::visibleHeight() const
{
    return jmax (0, getHeight() - guideHeight);
}

int ModeUpload::scrollPosition() const
{
    return (int) scrollBar->getCurrentRangeStart();
}

void ModeUpload::applyScroll (int s)
{
    // The page offset counts from initialScrollOffset; the tile's top is worked out afresh from s,
    // so repeated calls do not add up. With s = 30 it lies at 120 on the entry pages and at 170 on
    // the result page.
    if (currentPage != nullptr)
        currentPage->setScrollOffset (s + UploaderUIBase::initialScrollOffset);
    if (tile != nullptr)
        tile->setTopLeftPosition (tileX, tileTop (currentPage == resultPage.get(), s));
    // The logo, account texts and link follow s only when paint runs.
    repaint();
}

void ModeUpload::scrollBarMoved (ScrollBar*, double newRangeStart)
{
    applyScroll ((int) newRangeStart);
}

void ModeUpload::mouseWheelMove (const MouseEvent&, const MouseWheelDetails& wheel)
{
    // A positive deltaY lowers the start by wheelStep per unit, and the bar clips it to its
    // limits. The synchronous notification reaches applyScroll through scrollBarMoved before this
    // returns.
    scrollBar->setCurrentRangeStart (scrollBar->getCurrentRangeStart() - wheelStep * wheel.deltaY, sendNotificationSync);
}

void ModeUpload::resized()
{
    guideSpace->setBounds (0, 0, getWidth() - scrollBarWidth, guideHeight);
    scrollBar->setBounds (getWidth() - scrollBarWidth, 0, scrollBarWidth, getHeight());
    // Keeps the start where it still fits. Content of 800 scrolled to 500 with 300 visible goes
    // back to 400 when 400 become visible, and the listener then moves the page.
    scrollBar->setCurrentRange (scrollBar->getCurrentRangeStart(), (double) visibleHeight());
}

void ModeUpload::makeTile()
{
    if (tile != nullptr)
        return;
    const auto folder = ApplicationState::getCurrentFolder();
    const auto movie = folder.getChildFile (ApplicationState::getCurrentFileName());
    // The movie clip.avi takes its picture from clip.jpg in the thumbnail cache folder that
    // belongs to the movie's folder.
    const auto picture = thumbnailCacheFolderFor (folder).getChildFile (movie.getFileName()).withFileExtension ("jpg");

    FvThumbnailSuite::loadSharedImages();
    tile = std::make_unique<FvThumbnailSuite> (movie, picture, false);
    tile->setName ("uploadTile");
    tile->setListener (this);
    tile->setSelected (true);
    tile->setBounds (tileX, tileTop (false, scrollPosition()), tileWidth, tileHeight);
    addAndMakeVisible (*tile);
}

void ModeUpload::thumbnailClicked (FvThumbnailSuite* clicked, const ModifierKeys&)
{
    // Checked at the click, as the movie may have gone since the tile was made.
    if (clicked->getFile().existsAsFile())
        getRequestListener().openPlayComponent();
    else
        runModalDialog (message ("Other/Dialog/ErrFileDoesNotExist"), "", "Ferrovel", okBox, nullptr, false);
}

void ModeUpload::buttonClicked (Button* button)
{
    // The mode change is requested before the page is asked to take the focus, since JUCE gives
    // the keyboard only to a component that is showing.
    if (inputInfoPage->isNextButton (button))
    {
        getRequestListener().requestChangeCurrentMode_fromModeUpload (ModeType::uploadLogin);
        loginPage->focusAccount();
        loginPage->updateNextButton();
    }
    else if (loginPage->isPrevButton (button))
    {
        getRequestListener().requestChangeCurrentMode_fromModeUpload (ModeType::uploadInputInfo);
        inputInfoPage->startTitleEditing();
        inputInfoPage->validate();
    }
    else if (loginPage->isMemorizeToggle (button))
    {
        loginPage->storeRememberedAccount();
    }
    else if (loginPage->isNextButton (button))
    {
        startUpload();
    }
}

void ModeUpload::startUpload()
{
    // These fields are set anew on each try, so that edits made after a failed upload reach the
    // client.
    auto& client = *YouTubeUploader::getInstance();
    client.setMovieFolder (ApplicationState::getCurrentFolder());
    client.setMovieFileName (ApplicationState::getCurrentFileName());
    client.setAccount (loginPage->getAccount());
    client.setPassword (loginPage->getPassword());
    client.setTitle (inputInfoPage->getTitle());
    client.setDescription (inputInfoPage->getDescription());
    client.setKeywords (inputInfoPage->getTags());
    client.setCategory (inputInfoPage->getCategoryTerm());
    client.setPrivate (inputInfoPage->isPrivate());

    getRequestListener().setBlackComponentVisible (true);
    // On false the error code picks the box, which opens while the black component is still up; a
    // code without a path goes straight on to the end.
    if (loginPage->startUpload())
    {
        getRequestListener().requestChangeCurrentMode_fromModeUpload (ModeType::uploadResult);
        if (tile != nullptr)
            tile->setTopLeftPosition (tileX, tileTopOnResult);
    }
    else if (const auto* path = failureMessagePath (loginPage->getErrorCode()))
    {
        runModalDialog (message (path), "", "ERROR", okBox, nullptr, false);
    }
    getRequestListener().setBlackComponentVisible (false);
}

void ModeUpload::paint (Graphics& g)
{
    g.fillAll (Colour (38, 38, 38));
    const int s = scrollPosition();

    // Pinned to the bottom right corner: unlike the logo, it does not scroll.
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, getWidth() - backgroundImage.getWidth(), getHeight() - backgroundImage.getHeight());

    if (serviceLogoImage.isValid())
    {
        const float w = (float) serviceLogoImage.getWidth(), h = (float) serviceLogoImage.getHeight();
        g.drawImage (serviceLogoImage, Rectangle<float> (logoX + logoInset * w, (float) (logoY - s) + logoInset * h,
                                                         w * logoScale, h * logoScale));
    }

    if (currentPage == inputInfoPage.get() || currentPage == loginPage.get())
        paintAccountTexts (g, s);

    if (currentPage != nullptr)
        currentPage->paintPage (g);
}

// Called from paint, and places the link as well as the text, so that both keep together at any
// scroll position and in either layout.
void ModeUpload::paintAccountTexts (Graphics& g, int s)
{
    const bool japanese = isJapanese();
    g.setColour (Colours::white);
    const auto drawLine = [&] (const ExplanationLine& line) {
        TrademarkMarks::drawText (g, message (line.path), mainFont().boldened(), line.bounds.translated (0, -s));
    };
    if (japanese)
        for (const auto& line : japaneseLines)
            drawLine (line);
    else
        for (const auto& line : otherLines)
            drawLine (line);

    // The link draws its own text and marks.
    accountLink->setBounds (accountLinkX, accountLinkTop (japanese, s), linkWidth (accountLink->getButtonText()), accountLinkHeight);
}
