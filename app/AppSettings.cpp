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
            file = std::make_unique<juce::PropertiesFile> (juce::File(), options);
        }
        else
        {
            file = std::make_unique<juce::PropertiesFile> (options);
        }
    }

    // Changes not yet on the disk go there at exit.
    ~Preferences()
    {
        if (const auto saved = save(); ! saved)
            juce::Logger::writeToLog ("The preferences could not be saved: " + saved.problem);
    }

    zorlin::fileWrite::Result save()
    {
        // While an unreadable file could not be moved, nothing is written by design.
        if (outcome.stillThere || ! file->needsToBeSaved())
            return {};
        return { zorlin::settingsFile::save (*file) };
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
    // JUCE's own save (on its timer and in its destructor) writes through a
    // stream that takes a write cut short by a full disk for success, and
    // would put a truncated file in place of a good one: only
    // saveAppSettings writes this file.
    options.doNotSave = true;
    return options;
}

juce::PropertiesFile& appSettings()
{
    return *preferences().file;
}

zorlin::fileWrite::Result saveAppSettings()
{
    return preferences().save();
}

const zorlin::settingsFile::Outcome& appSettingsOutcome()
{
    return preferences().outcome;
}
