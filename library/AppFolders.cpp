/*
 * Resolves each AppFolder by recursion, each level asking for its parent folder and appending one
 * child name.
 */
#include "library/AppFolders.h"

#include <cstdlib>

namespace zorlin
{

juce::File appFolder (AppFolder which)
{
    switch (which)
    {
        case AppFolder::config:
        {
            // A relative XDG_CONFIG_HOME is to be ignored, as if it were unset.
            const auto* configHome = std::getenv ("XDG_CONFIG_HOME");
            // Only an absolute value is used; any other falls through to ~/.config.
            if (configHome != nullptr && juce::File::isAbsolutePath (configHome))
                return juce::File (configHome);
            // getChildFile only builds a path, so ~/.config need not exist for this to return it.
            return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
        }
        case AppFolder::zorlin:        return appFolder (AppFolder::config).getChildFile ("Application Support/ZORLIN");
        case AppFolder::patches:       return appFolder (AppFolder::zorlin).getChildFile ("Patches");
        case AppFolder::patchArchive:  return appFolder (AppFolder::zorlin).getChildFile ("Patch Archive");
        // aiPrompts nests under patchArchive, so changing where the archive lives moves the
        // prompts too.
        case AppFolder::aiPrompts:     return appFolder (AppFolder::patchArchive).getChildFile ("AI Prompts");
        case AppFolder::modulePresets: return appFolder (AppFolder::zorlin).getChildFile ("Module Presets");
    }
    // Reached only for a value outside the six enumerators; a default juce::File has an empty
    // path.
    return {};
}

} // namespace zorlin
