#pragma once

#include <JuceHeader.h>

/** One recorder model: the product id text its storage device reports (exactly, padding included),
    the name the application shows and its USB product id. */
struct RecorderModel
{
    const char* productIdText;
    const char* modelName;
    int usbProductId;
};

/** The recognised recorders, in the order they are matched. */
inline constexpr RecorderModel recorderModels[] = {
    { "R5VX", "R5VX", 0x0C41 },
    { "R7VX            ", "R7VX", 0x0C53 },
    { "R6VX            ", "R6VX", 0x0C67 },
    { "R8VX            ", "R8VX", 0x0C7A },
};

/** The storage vendor text of the recorders (compared in upper case, first 4 characters). */
inline constexpr const char* recorderVendorText = "JEXA";

/** The recorders' USB vendor id. */
inline constexpr int recorderUsbVendorId = 0x2E4B;

/** Smaller volumes are not taken for a recorder. */
inline constexpr int64 minimumRecorderVolumeSize = 100000000;
