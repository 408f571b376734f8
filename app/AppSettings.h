#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "app/SettingsFile.h"
#include "engine/FileWrite.h"

// The application-wide preferences file, separate from the patch state and
// from the standalone settings. Created on first use; saved by
// saveAppSettings and at process exit, never by JUCE's own save.
// The file is judged by the hardened reader before JUCE's own parser sees
// it: one that is not a small, well-formed settings file (a FIFO, a device,
// a huge or deeply nested document) is moved aside unchanged and the
// preferences start afresh; when it cannot be moved, this session keeps its
// preferences in memory only and never writes over it.
juce::PropertiesFile& appSettings();

// Where appSettings() keeps its file.
juce::PropertiesFile::Options appSettingsOptions();

// Writes the preferences through the checked writer when they changed; a
// failure says why, and the file is then as it was.
zorlin::fileWrite::Result saveAppSettings();

// What the first appSettings() found wrong with the file, and where it went;
// no problem when the file was fine or missing.
const zorlin::settingsFile::Outcome& appSettingsOutcome();

// The preferences hold a handful of switches: a file far beyond this is not
// one of ours.
constexpr juce::int64 appSettingsMaxBytes = 1 << 20;
