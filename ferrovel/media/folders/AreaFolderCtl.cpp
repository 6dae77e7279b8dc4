#include "media/folders/AreaFolderCtl.h"

namespace
{
struct FolderMessage : public Message
{
    explicit FolderMessage (int messageType) : type (messageType) {}
    const int type;
};
} // namespace

AreaFolderCtl::AreaFolderCtl()
{
    setName ("AreaFolderCtl");
    setWantsKeyboardFocus (true);
}

void AreaFolderCtl::currentFolderChanged() {}
void AreaFolderCtl::currentFileChanged() {}
void AreaFolderCtl::currentModeChanged() {}

void AreaFolderCtl::postFolderMessage (int type)
{
    postMessage (new FolderMessage (type));
}

void AreaFolderCtl::handleMessage (const Message& message)
{
    if (dynamic_cast<const FolderMessage*> (&message) == nullptr)
        return;

    // The tree with its recorder entry is not built yet: nothing to add or remove.
}

void AreaFolderCtl::paint (Graphics& g)
{
    g.fillAll (Colour::greyLevel (62.0f / 255.0f));
}
