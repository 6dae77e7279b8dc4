#include "upload/UploaderUIBase.h"

namespace
{
/** The toolkit's editor colours text as it is inserted, with the look the editor has then. Text
    that a page set while its editors were outside the window (a default title, a remembered
    account) would keep the colours of a look the user never sees (white, on the window's white
    fields): it takes the colour of the look the editor has now. */
void recolourText (Component& control)
{
    if (auto* editor = dynamic_cast<TextEditor*> (&control))
        editor->applyColourToAllText (editor->findColour (TextEditor::textColourId), false);

    for (auto* child : control.getChildren())
        recolourText (*child);
}
} // namespace

void UploaderUIBase::showControls (Component* mode)
{
    for (auto* control : controls)
    {
        if (auto* parent = control->getParentComponent())
            parent->removeChildComponent (control);
        mode->addAndMakeVisible (control);
        recolourText (*control);
    }
}

void UploaderUIBase::hideControls (Component* mode)
{
    for (auto* control : controls)
    {
        control->setVisible (false);
        mode->removeChildComponent (control);
    }
}

void UploaderUIBase::placeControl (Component& control, Rectangle<int> pageBounds) const
{
    control.setBounds (pageBounds.translated (0, -scrollOffset));
}
