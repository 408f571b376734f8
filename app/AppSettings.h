#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The application-wide preferences file, separate from the patch state and
// from the standalone settings. Created on first use, saved at process exit.
juce::PropertiesFile& appSettings();

// Where appSettings() keeps its file.
juce::PropertiesFile::Options appSettingsOptions();
