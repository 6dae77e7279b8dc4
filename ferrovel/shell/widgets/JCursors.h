#pragma once

#include <JuceHeader.h>

/** The application's mouse cursors: the standard arrow and a not-allowed sign (16 x 16, hot spot at
    its top-left corner) for drops that would be refused. A singleton made on first use from any
    thread; the folder tree deletes it when it is destroyed. */
class JCursors
{
public:
    virtual ~JCursors() = default;

    static JCursors* getInstance();
    static void deleteInstance();

    const MouseCursor& getNormalCursor() const { return normalCursor; }
    const MouseCursor& getNotAllowedCursor() const { return notAllowedCursor; }

private:
    JCursors();

    MouseCursor normalCursor;
    MouseCursor notAllowedCursor;

    JUCE_DECLARE_NON_COPYABLE (JCursors)
};
