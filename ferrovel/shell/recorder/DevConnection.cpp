/*
 * Stays registered with the shared notification window for as long as the object lives, and passes
 * on one kind of message; a null listener is allowed and hears nothing.
 */
#include "shell/recorder/DevConnection.h"

#include "shell/recorder/Win32NotificationWindow.h"

DevConnection::DevConnection (DevConnectionListener* devListener)
    : listener (devListener)
{
    Win32NotificationWindow::getInstance()->addListener (this);
}

DevConnection::~DevConnection()
{
    if (auto* window = Win32NotificationWindow::getInstanceWithoutCreating())
        window->removeListener (this);

    // Must come after the removal above, which still needs the window.
    Win32NotificationWindow::deleteInstance();
}

void DevConnection::handleWin32Message (unsigned message, WPARAM, LPARAM)
{
    if (message == WM_DEVICECHANGE && listener != nullptr)
        listener->devConnectionChanged();
}
