#pragma once

#include "support/TestEnvironment.h"
#include "shell/l10n/LocalizeManager.h"
#include "shell/settings/AppFolders.h"

#include <utility>
#include <vector>

namespace FerrovelTest
{
/** The shipped English message file with some of its text replaced (addresses pointed at a test's
    servers, fonts given to paths), serving as the application's messages while this object lives.
    The file is written into a scratch folder of its own; the manager it replaces comes back after. */
class ScopedMessageFile
{
public:
    using Replacements = std::vector<std::pair<String, String>>;

    ScopedMessageFile (const String& name, const Replacements& replacements)
    {
        const File shippedData (getLanguageDataFilePath());
        auto text = shippedData.getSiblingFile ("language_data_en.xml").loadFileAsString();

        for (const auto& [from, to] : replacements)
        {
            if (! text.contains (from))
                missing.add (from);

            text = text.replace (from, to);
        }

        const auto folder = TestEnvironment::get().makeScratchFolder (name);
        const auto data = folder.getChildFile ("language_data.xml");
        data.replaceWithText (shippedData.loadFileAsString());
        folder.getChildFile ("language_data_en.xml").replaceWithText (text);

        manager = std::make_unique<LocalizeManager> (1033, data);
        previous = LocalizeManager::exchangeInstanceForTesting (manager.get());
    }

    ~ScopedMessageFile() { LocalizeManager::exchangeInstanceForTesting (previous); }

    /** The texts to replace that the shipped file does not hold (a fixture gone stale). */
    const StringArray& getMissing() const { return missing; }

private:
    std::unique_ptr<LocalizeManager> manager;
    LocalizeManager* previous = nullptr;
    StringArray missing;

    JUCE_DECLARE_NON_COPYABLE (ScopedMessageFile)
};
} // namespace FerrovelTest
