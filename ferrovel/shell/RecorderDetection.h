#pragma once

// Recorder detection as the rest of the application uses it: device-change notices
// (DevConnection), the scan and its result (TargetDriveAcquire) and the writability probe.

#include "shell/DevConnection.h"
#include "shell/RecorderWritability.h"
#include "shell/TargetDriveAcquire.h"
