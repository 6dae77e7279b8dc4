#pragma once

// shell/recorder: the recorder on its removable drive. Start here: recorder detection as the rest
// of the application uses it: device-change notices (DevConnection), the scan and its result
// (TargetDriveAcquire) and the writability probe. Beside it: the recorder's firmware version, its
// movie folders, its autorun.inf and the device-change window (Win32NotificationWindow).

#include "shell/recorder/DevConnection.h"
#include "shell/recorder/RecorderWritability.h"
#include "shell/recorder/TargetDriveAcquire.h"
