// Notification centres: callbacks keyed by name and sender.
#pragma once

#include <Dravia/DRImage.h>

namespace dr {

// Runs the matching callbacks (outside the centre's lock) for `object`; needs no memory.
void post_notification(DRNotificationCenterRef center, DRNotificationName name, const void *object);

} // namespace dr
