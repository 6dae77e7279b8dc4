/*
 * Launches an installer program as a detached process and turns both ways it can fail, a missing
 * file and a start that returns a negative value, into an error-log line and false.
 */
#include "shell/startup/MovieRuntimeInstaller.h"

#include "platform/process/DetachedProgram.h"
#include "shell/settings/ErrorLog.h"

bool startMovieRuntimeInstaller (const File& installer)
{
    const auto path = installer.getFullPathName();

    if (! installer.existsAsFile())
    {
        writeErrorLog ("SelfUpGrade::askMovieRuntimeUpdate() : ERROR no installer at " + path);
        return false;
    }

    String why;
    if (DetachedProgram::start (path, {}, &why) < 0)
    {
        writeErrorLog ("SelfUpGrade::askMovieRuntimeUpdate() : ERROR cannot start " + path + ": " + why);
        return false;
    }

    return true;
}
