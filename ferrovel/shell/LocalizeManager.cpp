/*
 * Hands out one shared object, created on first use, that gives fixed answers for texts, fonts and
 * language.
 */
#include "shell/LocalizeManager.h"

namespace
{
LocalizeManager* instance = nullptr;
CriticalSection instanceLock;
} // namespace

LocalizeManager* LocalizeManager::getInstance()
{
    if (instance == nullptr)
    {
        const ScopedLock lock (instanceLock);
        if (instance == nullptr)
            instance = new LocalizeManager();
    }
    return instance;
}

LocalizeManager::~LocalizeManager()
{
    // JUCE deletes the object at shutdown; clearing the pointer keeps getInstance from returning a
    // deleted object.
    instance = nullptr;
}

String LocalizeManager::getMessage (const String&) { return {}; }
Font LocalizeManager::getFont (const String&) { return Font (12.0f); }
String LocalizeManager::getLanguage() { return "en"; }
bool LocalizeManager::isSupportedLocale() { return true; }
