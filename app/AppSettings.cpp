#include "app/AppSettings.h"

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
    // A function-local static: thread-safe first construction, destroyed at
    // exit, which saves pending changes.
    static juce::PropertiesFile file (appSettingsOptions());
    return file;
}
