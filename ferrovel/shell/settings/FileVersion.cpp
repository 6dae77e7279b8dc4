/*
 * Joins the build's four version macros into one text at the first call and returns copies of it
 * from then on.
 */
#include "shell/settings/FileVersion.h"

#ifndef FERROVEL_VERSION_MAJOR
 #error "The build must define FERROVEL_VERSION_MAJOR, _MINOR, _PATCH and _BUILD"
#endif

String getFileVersionText()
{
    static const String text = String (FERROVEL_VERSION_MAJOR) + ", "
                             + String (FERROVEL_VERSION_MINOR) + ", "
                             + String (FERROVEL_VERSION_PATCH) + ", "
                             + String (FERROVEL_VERSION_BUILD);
    return text;
}
