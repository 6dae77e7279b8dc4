#pragma once

/** The value of version when no recorder of the wanted model is attached: one above any firmware
    version. */
constexpr int recorderFirmwareNotFound = 0x10000;

/** Reads the firmware version (the bcdDevice of its USB device descriptor) of the attached recorder
    with this USB product id and the recorders' vendor id. With several such recorders the last one in
    the USB tree counts. False, with version recorderFirmwareNotFound, when there is none. */
bool readRecorderFirmwareVersion (int productId, int& version);
