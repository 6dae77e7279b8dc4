#pragma once

#include <JuceHeader.h>

/** Texts and fonts by message path. For now no message file is read: every text is empty, as a
    missing text is, and every font is the plain default of height 12. */
class LocalizeManager : public DeletedAtShutdown
{
public:
    static LocalizeManager* getInstance();
    ~LocalizeManager() override;

    String getMessage (const String& path);
    Font getFont (const String& path);
    String getLanguage();
    bool isSupportedLocale();

private:
    LocalizeManager() = default;

    JUCE_DECLARE_NON_COPYABLE (LocalizeManager)
};
