#pragma once

#include <juce_core/juce_core.h>

namespace zorlin
{

// Where the program keeps the user's files. Every folder of the library, the
// archive, the module presets and the assistant comes from appFolder, so a
// writer and a reader can never look in two places.
//
// The root is the user's configuration folder by the XDG base directory
// rules: $XDG_CONFIG_HOME when it holds an absolute path, else ~/.config.
// JUCE's application-data folder ignores that variable on Linux, so nothing
// here asks JUCE for it.
enum class AppFolder
{
    config,        // $XDG_CONFIG_HOME or ~/.config
    zorlin,        // <config>/Application Support/ZORLIN
    patches,       // <zorlin>/Patches: the library's collections
    patchArchive,  // <zorlin>/Patch Archive: favourites and AI versions
    aiPrompts,     // <patchArchive>/AI Prompts: the assistant's runs and settings
    modulePresets  // <zorlin>/Module Presets: one folder per module type
};

// The folder, recomputed from the environment on every call; not created.
juce::File appFolder (AppFolder which);

} // namespace zorlin
