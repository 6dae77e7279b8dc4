#pragma once

// Adaptations of older toolkit names and habits to JUCE 7, in one place.
//
// - Listener interfaces are nested classes now (Button::Listener); the old names stay usable.
// - Custom looks derive from LookAndFeel_V2, the look the application's own drawing expects.
// - DialogWindow closes on Escape by default; dialogs that must ignore Escape set
//   ignoreEscape() on their launch options.

namespace juce
{
using ButtonListener = Button::Listener;
using SliderListener = Slider::Listener;
using ComboBoxListener = ComboBox::Listener;
using TextEditorListener = TextEditor::Listener;
using ScrollBarListener = ScrollBar::Listener;
using LabelListener = Label::Listener;
using ValueListener = Value::Listener;
using FileBrowserListener = juce::FileBrowserListener;

/** Makes a DialogWindow that is launched with these options ignore the Escape key. */
inline DialogWindow::LaunchOptions& ignoreEscape (DialogWindow::LaunchOptions& options)
{
    options.escapeKeyTriggersCloseButton = false;
    return options;
}
} // namespace juce
