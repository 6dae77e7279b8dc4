#pragma once

#include <JuceHeader.h>

#include "platform/movie/ControlView.h"

namespace Movara
{
/** The runtime control's class identifier and its control interface's identifier. */
extern const char* const controlClassId;
extern const char* const controlInterfaceId;

/** Hosts the runtime's control inside a component, as an ActiveX host does: the control is created
    by class identifier, its interface is asked for by interface identifier, and it fills the host. */
class ControlHostComponent : public Component
{
public:
    ControlHostComponent();
    ~ControlHostComponent() override;

    /** False when the identifier is unknown or the runtime is not installed. */
    bool createControl (const char* classId);
    void deleteControl();
    bool isControlOpen() const { return view != nullptr; }

    /** The control's interface for a known identifier (a new reference), else null. */
    MovieControl::Ptr queryInterface (const char* interfaceId) const;

    /** Whether mouse events reach the control; when not, they go to the host's parents. */
    void setMouseEventsAllowed (bool allowed);

    ControlView* getControlView() const { return view.get(); }

    void resized() override;

private:
    std::unique_ptr<ControlView> view;
    bool mouseEventsAllowed = true;
};
} // namespace Movara
