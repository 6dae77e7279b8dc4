#pragma once

#include <JuceHeader.h>

#include <atomic>

/** Base of the upload wizard's pages. A page builds its controls and lists them here; while the
    page is shown the controls are children of the upload mode, which paints the page's texts
    through paintPage. Each page deletes its own controls.

    Page coordinates: an element at page height y is drawn at y - scrollOffset.

    The result fields (success, error code) are written by the upload thread and read on the message
    thread once that thread has ended; they are atomic because a cancel marks the result failed on
    the message thread while the thread may still run. */
class UploaderUIBase : public Component
{
public:
    ~UploaderUIBase() override = default;

    /** The page draws its texts into the mode's paint. */
    virtual void paintPage (Graphics&) {}
    virtual void windowActivityChanged (bool /*isActive*/) {}

    /** Moves every control, in list order, from its parent into the mode, visible; the text of
        its editors takes the text colour of the mode's look. */
    void showControls (Component* mode);
    /** Hides every control and takes it out of the mode. */
    void hideControls (Component* mode);

    const Array<Component*>& getControls() const { return controls; }

    /** 0 none, 1 the movie file does not exist, 2 the login was refused, 3 the service could not
        be reached for the login. */
    int getErrorCode() const { return errorCode; }
    void setErrorCode (int code) { errorCode = code; }
    bool isSuccess() const { return success; }
    void setSuccess (bool b) { success = b; }
    void setLoginFailed() { errorCode = loginFailed; }

    int getScrollOffset() const { return scrollOffset; }
    void setScrollOffset (int offset) { scrollOffset = offset; }
    int getContentHeight() const { return contentHeight; }

    static constexpr int noError = 0, movieMissing = 1, loginFailed = 2, noConnection = 3;
    static constexpr int initialScrollOffset = -70;
    static constexpr int pageContentHeight = 300;

protected:
    /** Moves a control to its page bounds less the scroll offset. */
    void placeControl (Component& control, Rectangle<int> pageBounds) const;

    Array<Component*> controls;
    std::atomic<bool> success { false };
    std::atomic<int> errorCode { noError };
    int scrollOffset = initialScrollOffset;
    int contentHeight = 0;
};
