#pragma once

// Recorder detection as the rest of the application uses it: device-change notices
// (DevConnection), the scan and its result (TargetDriveAcquire) and the writability probe.

#include "shell/recorder/DevConnection.h"
#include "shell/recorder/RecorderWritability.h"
#include "shell/recorder/TargetDriveAcquire.h"
