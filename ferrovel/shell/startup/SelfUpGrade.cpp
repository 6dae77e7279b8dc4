#include "shell/startup/SelfUpGrade.h"

bool SelfUpGrade::checkForUpdates (int movieRuntimeVersion)
{
    checkApplicationUpdate();
    checkFirmwareUpdate();
    return checkMovieRuntimeVersion (movieRuntimeVersion);
}

bool SelfUpGrade::checkApplicationUpdate() { return false; }

bool SelfUpGrade::checkFirmwareUpdate() { return false; }

bool SelfUpGrade::checkMovieRuntimeVersion (int movieRuntimeVersion)
{
    return movieRuntimeVersion < minimumMovieRuntimeVersion;
}
