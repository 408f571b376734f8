#include "app/AppSettings.h"

namespace
{
struct Preferences
{
    zorlin::settingsFile::Outcome outcome;
    std::unique_ptr<juce::PropertiesFile> file;

    Preferences()
    {
        auto options = appSettingsOptions();
        const auto path = options.getDefaultFile();
        zorlin::settingsFile::removeInterruptedSaves (path);
        outcome = zorlin::settingsFile::setAsideIfUnreadable (path, juce::Time::getCurrentTime(), appSettingsMaxBytes);
        if (outcome.stillThere)
        {
            // No file: JUCE neither reads the unreadable one nor saves over it.
            options.doNotSave = true;
            file = std::make_unique<juce::PropertiesFile> (juce::File(), options);
        }
        else
        {
            file = std::make_unique<juce::PropertiesFile> (options);
        }
    }
};

Preferences& preferences()
{
    // A function-local static: thread-safe first construction, destroyed at
    // exit, which saves pending changes.
    static Preferences p;
    return p;
}
} // namespace

juce::PropertiesFile::Options appSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "ZORLIN";
    options.filenameSuffix = "settings";
    options.folderName = "ZORLIN";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

juce::PropertiesFile& appSettings()
{
    return *preferences().file;
}

const zorlin::settingsFile::Outcome& appSettingsOutcome()
{
    return preferences().outcome;
}
