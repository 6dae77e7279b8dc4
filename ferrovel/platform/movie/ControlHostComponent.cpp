/*
 * Creates, sizes and destroys the one child view that carries the movie control. The view pointer
 * doubles as the open state: calls that need a control test it for null first. The mouse setting
 * is kept in the host, so it outlasts any one view.
 */
#include "platform/movie/ControlHostComponent.h"

#include "platform/movie/RuntimeVersion.h"

#include <cstring>

namespace Movara
{
const char* const controlClassId = "{6B9C4F1E-3A52-4D8B-9E07-F3C1A2D45B60}";
const char* const controlInterfaceId = "{0F8A2C73-5E14-4B96-A8D3-71C6E9B2F048}";

ControlHostComponent::ControlHostComponent() = default;

ControlHostComponent::~ControlHostComponent()
{
    deleteControl();
}

bool ControlHostComponent::createControl (const char* classId)
{
    // An open control is kept as it is, and classId is not looked at.
    if (view != nullptr)
        return true;
    // The identifier is matched as exact text, braces and letter case included.
    if (classId == nullptr || std::strcmp (classId, controlClassId) != 0 || ! isRuntimeInstalled())
        return false;

    view = std::make_unique<ControlView>();
    view->setInterceptsMouseClicks (mouseEventsAllowed, mouseEventsAllowed);
    view->setBounds (getLocalBounds());
    addAndMakeVisible (*view);
    return true;
}

void ControlHostComponent::deleteControl()
{
    if (view != nullptr)
        removeChildComponent (view.get());
    view.reset();
}

MovieControl::Ptr ControlHostComponent::queryInterface (const char* interfaceId) const
{
    if (view == nullptr || interfaceId == nullptr || std::strcmp (interfaceId, controlInterfaceId) != 0)
        return nullptr;
    return view->getControl();
}

void ControlHostComponent::setMouseEventsAllowed (bool allowed)
{
    // Stored even with no view, so that createControl can apply it to a view made later.
    mouseEventsAllowed = allowed;
    if (view != nullptr)
        view->setInterceptsMouseClicks (allowed, allowed);
}

void ControlHostComponent::resized()
{
    if (view != nullptr)
        view->setBounds (getLocalBounds());
}
} // namespace Movara
