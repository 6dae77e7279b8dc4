#pragma once

// A real window for movie component tests, and the display set-up such windows need.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "media/MovaraComponent.h"
#include "platform/movie/MovieControl.h"

namespace MovieTest
{
using namespace Movara;

/** A bare virtual display has no window manager, so the window-manager atoms that the toolkit only
    looks up (never creates) are missing and its first window fails. This interns them once and keeps
    the connection open, so the display does not reset and forget them. */
class WindowManagerAtoms : public ::testing::Environment
{
public:
    void SetUp() override
    {
        library = dlopen ("libX11.so.6", RTLD_NOW);
        if (library == nullptr)
            return;
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        auto openDisplay = (OpenDisplay) dlsym (library, "XOpenDisplay");
        auto internAtom = (InternAtom) dlsym (library, "XInternAtom");
        display = openDisplay != nullptr ? openDisplay (nullptr) : nullptr;
        if (display == nullptr || internAtom == nullptr)
            return;
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                            "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_TOOLTIP",
                            "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE",
                            "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                            "_NET_WM_ICON", "_NET_WM_NAME", "UTF8_STRING", "_NET_SUPPORTED", "_NET_WM_ALLOWED_ACTIONS",
                            "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE",
                            "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MOVE" })
            internAtom (display, name, 0);
    }

private:
    void* library = nullptr;
    void* display = nullptr;
};

inline const auto* const atomsEnvironment = ::testing::AddGlobalTestEnvironment (new WindowManagerAtoms());

/** Runs the message loop until the condition holds or the bound passes. */
template <typename Condition>
bool waitFor (Condition condition, int boundMs = 20000)
{
    const auto end = Time::getMillisecondCounter() + (uint32) boundMs;
    while (! condition())
    {
        if (Time::getMillisecondCounter() > end)
            return false;
        MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

/** A real window on the screen that holds the component under test. */
struct Screen
{
    Screen()
    {
        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (&content, false);
        window.setBounds (40, 40, 320, 280);
        window.setVisible (true);
        content.setBounds (0, 0, 320, 240);
        movie.setBounds (0, 0, 320, 240);
    }

    ~Screen() { window.clearContentComponent(); }

    void show() { content.addAndMakeVisible (movie); }

    MovieObject::Ptr movieObject()
    {
        auto control = movie.queryInterface (controlInterfaceId);
        return control != nullptr ? control->getMovieObject() : nullptr;
    }

    Colour centreColour()
    {
        const Image snapshot = movie.createComponentSnapshot (movie.getLocalBounds());
        return snapshot.getPixelAt (snapshot.getWidth() / 2, snapshot.getHeight() / 2);
    }

    DocumentWindow window { "Movie", Colours::grey, 0 };
    Component content;
    MovaraComponent movie;
};

} // namespace MovieTest
