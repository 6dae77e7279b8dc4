#include "gui/DialogTestSupport.h"
#include "gui/MovieTestScreen.h"
#include "support/ScopedMessageFile.h"
#include "app/FerrovelWindow.h"
#include "shell/dialogs/FVDialog.h"
#include "shell/dialogs/ModalDialog.h"
#include "shell/settings/AppSetting.h"
#include "shell/widgets/FVLookAndFeel.h"
#include "shell/widgets/iWindowButton.h"

#include <gtest/gtest.h>

namespace
{
/** The message file with distinct fonts for the main window's title and for "Main". */
FerrovelTest::ScopedMessageFile::Replacements distinctTitleFonts()
{
    return { { "<Main/>", "<Main font=\"DejaVu Serif\"/>" }, { "<TitleName>", "<TitleName font=\"Liberation Mono\">" } };
}

void resetWindowSettings()
{
    AppSetting::windowX = AppSetting::windowY = -1;
    AppSetting::windowW = AppSetting::windowWBeforeFullScreen = 850;
    AppSetting::windowH = AppSetting::windowHBeforeFullScreen = 520;
    AppSetting::fullScreenWindow = false;
}

TEST (LookAndFeelWindow, MainWindowTitleUsesTheTitleFontAndADialogsTheMainFont)
{
    FerrovelTest::ScopedMessageFile messages ("window-fonts", distinctTitleFonts());
    ASSERT_TRUE (messages.getMissing().isEmpty());
    resetWindowSettings();

    FerrovelWindow window;
    ASSERT_NE (nullptr, window.getMainComponent());
    auto* look = dynamic_cast<FVLookAndFeel*> (&window.getLookAndFeel());
    ASSERT_NE (nullptr, look);
    EXPECT_EQ (String ("Liberation Mono"), look->getTitleFont (window).getTypefaceName());

    // A message box over it: its own look, built with an empty typeface.
    String dialogFont;
    FerrovelTest::WhenDialogShows inspect ([&dialogFont] (DialogWindow& dialog)
    {
        if (auto* dialogLook = dynamic_cast<FVLookAndFeel*> (&dialog.getLookAndFeel()))
            dialogFont = dialogLook->getTitleFont (dialog).getTypefaceName();
        FerrovelTest::clickButtonNamed ("DialogOK") (dialog);
    });
    EXPECT_EQ (1, runModalDialog ("Message", "", "Ferrovel", okBox, nullptr, false));
    EXPECT_EQ (String ("DejaVu Serif"), dialogFont);
}

/** Rows of the title bar image that hold ink: pixels that differ from the bar's gradient (read at
    the right end, where no text is). */
std::vector<int> inkedRows (const Image& bar)
{
    std::vector<int> rows;
    for (int y = 0; y < bar.getHeight(); ++y)
        for (int x = 0; x < bar.getWidth() / 2; ++x)
            if (bar.getPixelAt (x, y) != bar.getPixelAt (bar.getWidth() - 1, y))
            {
                rows.push_back (y);
                break;
            }
    return rows;
}

/** An inactive title is drawn twice, one pixel apart, in one colour (the background contrasting by
    0.4): its ink reaches one row below the ink of the name drawn once, and nothing is darker than
    that colour. */
TEST (LookAndFeelWindow, InactiveTitleIsDrawnTwiceInOneColour)
{
    FVLookAndFeel look ("");
    DocumentWindow window ("Ferrovel", Colours::lightgrey, 0);
    ASSERT_FALSE (window.isActiveWindow());

    Image bar (Image::RGB, 200, 26, true);
    {
        Graphics g (bar);
        look.drawDocumentWindowTitleBar (window, g, 200, 26, 0, 200, nullptr, true);
    }

    // The name drawn once, as the look draws it, over the same gradient.
    const auto ink = Colours::lightgrey.contrasting (0.4f);
    Image once (Image::RGB, 200, 26, true);
    {
        Graphics g (once);
        g.setGradientFill (ColourGradient::vertical (Colours::lightgrey, 0.0f, Colours::lightgrey.contrasting (0.05f), 26.0f));
        g.fillAll();
        g.setFont (look.getTitleFont (window).withHeight (26.0f * 0.58f).withStyle (Font::plain));
        g.setColour (ink);
        g.drawText ("Ferrovel", 0, 1, 200, 26, Justification::centredLeft, true);
    }

    const auto single = inkedRows (once), twice = inkedRows (bar);
    ASSERT_FALSE (single.empty());
    ASSERT_EQ (single.size() + 1, twice.size());
    EXPECT_EQ (single.front(), twice.front());
    EXPECT_EQ (single.back() + 1, twice.back());

    int darkest = 255;
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 100; ++x)
            darkest = jmin (darkest, (int) bar.getPixelAt (x, y).getRed());
    EXPECT_NEAR (ink.getRed(), darkest, 3);
}

/** A window in the application's look that records what its title-bar buttons do. */
class RecordingWindow : public DocumentWindow
{
public:
    RecordingWindow() : DocumentWindow ("Buttons", Colours::lightgrey, DocumentWindow::allButtons, true)
    {
        setUsingNativeTitleBar (false);
        setLookAndFeel (&look);
        setBounds (80, 80, 400, 200);
        setVisible (true);
        toFront (true);
    }

    ~RecordingWindow() override { setLookAndFeel (nullptr); }

    void closeButtonPressed() override { pressed.add ("close"); }
    void minimiseButtonPressed() override { pressed.add ("minimise"); }
    void maximiseButtonPressed() override { pressed.add ("maximise"); }

    StringArray pressed;

private:
    FVLookAndFeel look { "" };
};

TEST (LookAndFeelWindow, TitleBarButtonsReachTheWindowsHandlers)
{
    RecordingWindow window;
    ASSERT_TRUE (MovieTest::waitFor ([&] { return window.isShowing() && window.isActiveWindow(); }));

    for (auto* button : { window.getCloseButton(), window.getMinimiseButton(), window.getMaximiseButton() })
    {
        ASSERT_NE (nullptr, dynamic_cast<iWindowButton*> (button));
        ASSERT_TRUE (MovieTest::waitFor ([button] { return button->isEnabled(); }));
        FerrovelTest::clickThroughPeer (*button);
    }

    EXPECT_TRUE (MovieTest::waitFor ([&] { return window.pressed.size() == 3; }));
    EXPECT_EQ ((StringArray { "close", "minimise", "maximise" }), window.pressed);

    // Placed from the right of the title bar, close first.
    const auto close = window.getCloseButton()->getBounds();
    EXPECT_EQ (close.getX() - close.getWidth(), window.getMaximiseButton()->getX());
    EXPECT_EQ (close.getX() - 2 * close.getWidth(), window.getMinimiseButton()->getX());
}

TEST (LookAndFeelWindow, FullScreenShowsTheToggledMaximiseShape)
{
    resetWindowSettings();
    FerrovelWindow window;
    ASSERT_NE (nullptr, window.getMainComponent());

    auto* maximise = dynamic_cast<iWindowButton*> (window.getMaximiseButton());
    ASSERT_NE (nullptr, maximise);
    EXPECT_FALSE (maximise->getToggleState());
    const auto normal = maximise->createComponentSnapshot (maximise->getLocalBounds());

    window.maximiseButtonPressed();
    ASSERT_TRUE (window.isFullScreen());
    EXPECT_TRUE (window.getMaximiseButton()->getToggleState());

    const auto full = window.getMaximiseButton()->createComponentSnapshot (window.getMaximiseButton()->getLocalBounds());
    int differing = 0;
    for (int y = 0; y < jmin (normal.getHeight(), full.getHeight()); ++y)
        for (int x = 0; x < jmin (normal.getWidth(), full.getWidth()); ++x)
            differing += normal.getPixelAt (x, y) != full.getPixelAt (x, y);
    EXPECT_GT (differing, 5);

    window.maximiseButtonPressed();
    EXPECT_FALSE (window.getMaximiseButton()->getToggleState());
}
} // namespace
