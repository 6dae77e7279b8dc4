#pragma once

#include <JuceHeader.h>

class MovieClickComponent;

class MovieClickListener
{
public:
    virtual void movieClicked (MovieClickComponent*) {}
};

/** An invisible layer over a playing movie that reports every mouse release (any button). */
class MovieClickComponent : public Component
{
public:
    MovieClickComponent() = default;

    void setListener (MovieClickListener* l) { listener = l; }
    void mouseUp (const MouseEvent&) override;

private:
    MovieClickListener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MovieClickComponent)
};
