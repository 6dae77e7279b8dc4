#pragma once

#include <JuceHeader.h>

class FVLookAndFeel;
class MainComponent;

/** The main window. Building it loads the settings, shows the window at the remembered place and
    size, checks the movie runtime and the versions, then builds the main component in it;
    destroying it saves the settings. When the start-up checks end the program early the window keeps a blank content.
    The window owns the application's one look-and-feel: the main component and everything in it
    take it from here, and it goes only after the content is gone. */
class FerrovelWindow : public DocumentWindow
{
public:
    FerrovelWindow();
    ~FerrovelWindow() override;

    /** Null when start-up ended early. */
    MainComponent* getMainComponent() const { return mainComponent; }

    /** Limits later resizing to these sizes; the current bounds are left as they are. */
    void limitSize (int minimumWidth, int minimumHeight, int maximumWidth, int maximumHeight);

    void moved() override;
    void activeWindowStatusChanged() override;
    void closeButtonPressed() override;
    void minimiseButtonPressed() override;
    void maximiseButtonPressed() override;

private:
    /** The saved top-left corner, or centred as a window of the content's size would be. */
    void placeWindow (int contentWidth, int contentHeight);

    std::unique_ptr<FVLookAndFeel> lookAndFeel;
    MainComponent* mainComponent = nullptr;   // the content, owned by the window's base
    ComponentBoundsConstrainer sizeLimits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FerrovelWindow)
};
