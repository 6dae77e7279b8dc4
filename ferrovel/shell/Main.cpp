#include <JuceHeader.h>

// The program's entry point: a bare main window until the application object takes over.
class FerrovelBareApplication : public JUCEApplication
{
public:
    const String getApplicationName() override { return "Ferrovel"; }
    const String getApplicationVersion() override { return "1.0.0.0"; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const String&) override
    {
        window = std::make_unique<MainWindow>();
    }

    void shutdown() override { window.reset(); }
    void systemRequestedQuit() override { quit(); }

private:
    struct MainWindow : public DocumentWindow
    {
        MainWindow() : DocumentWindow ("Ferrovel", Colours::darkgrey, DocumentWindow::allButtons)
        {
            setUsingNativeTitleBar (false);
            setResizable (true, true);
            setResizeLimits (850, 520, 10000, 10000);
            centreWithSize (850, 520);
            setVisible (true);
        }

        void closeButtonPressed() override { JUCEApplication::getInstance()->systemRequestedQuit(); }
    };

    std::unique_ptr<MainWindow> window;
};

START_JUCE_APPLICATION (FerrovelBareApplication)
