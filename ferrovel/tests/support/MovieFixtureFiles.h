#pragma once

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include "unit/MovieFixtures.h"

namespace FerrovelTest
{
/** The movie of the recipe under the given name in the folder, written the first time a test asks
    for it; a failure to write fails the test that asked. */
inline File movieFixture (const File& folder, const String& name, const MovieFixtures::Recipe& recipe)
{
    File f = folder.getChildFile (name);
    if (! f.existsAsFile())
        EXPECT_TRUE (MovieFixtures::write (f.getFullPathName().toStdString(), recipe)) << name;
    return f;
}
} // namespace FerrovelTest
