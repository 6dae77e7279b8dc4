#pragma once

#include "shell/modes/RequestListener.h"

/** The function bar, the folder tree and the work area: told when the current folder, file or
    mode changed, and given the main component's RequestListener to ask for changes. */
class AreaBase : public Component
{
public:
    ~AreaBase() override = default;

    virtual void currentFolderChanged() = 0;
    virtual void currentFileChanged() = 0;
    virtual void currentModeChanged() = 0;
    virtual void setRequestListener (RequestListener* listener) { requestListener = listener; }

protected:
    RequestListener* requestListener = nullptr;
};
