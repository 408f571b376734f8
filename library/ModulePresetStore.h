#pragma once

#include "engine/FileWrite.h"
#include "library/ModulePresets.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class ZorlinProcessor;

namespace qorv
{

// One module's knob settings: parameter suffix and real value, in order. The
// same shape as ZorlinProcessor::ModuleValues, so capture and apply take it
// as it is.
using ModuleSettings = std::vector<std::pair<juce::String, float>>;

// The user's module presets: one text file per preset, one folder per module
// type, under the application data folder. Nothing is kept in memory, so a
// file added, replaced or removed behind our back shows at the next call.
struct ModulePresetStore
{
    // <application data>/Application Support/ZORLIN/Module Presets/<type>; not created.
    static juce::File dirFor (const juce::String& type);
    // The file a preset name is stored in: <dirFor>/<fileNameFor (name)>.txt.
    static juce::File fileFor (const juce::String& type, const juce::String& name);
    // The name a preset is stored and listed under: the name made a legal
    // file name, without leading dots (a leading dot hides a file), cut on
    // a character boundary to what the disk holds with ".txt" and the
    // write's temporary file, and "Untitled preset" when nothing is left.
    static juce::String fileNameFor (const juce::String& name);

    // The stored presets of a type in natural order ignoring case ("Lead 2"
    // before "Lead 10"); empty when the folder does not exist.
    static juce::StringArray names (const juce::String& type);
    // The preset's settings; empty when the file is missing, unreadable, not
    // UTF-8 text or far larger than any preset.
    static ModuleSettings load (const juce::String& type, const juce::String& name);
    // Writes the preset, replacing one of the same name, through the checked
    // writer: the target is replaced only after a complete write. A failure
    // says why, and then no preset file has changed.
    static zorlin::fileWrite::Result save (const juce::String& type, const juce::String& name, const ModuleSettings& settings);
    // Deletes the preset's file; false when it is still there afterwards.
    static bool remove (const juce::String& type, const juce::String& name);

    // The file's text: "suffix=value" lines with six decimals, CR LF between
    // lines, none after the last.
    static juce::String fileText (const ModuleSettings& settings);
    // Lines split at LF, CR LF or CR and trimmed; suffix and value trimmed
    // around the first "="; lines without "=" and values that are not finite
    // numbers are skipped.
    static ModuleSettings parseFileText (const juce::String& text);
};

//==============================================================================
// Module settings on the clipboard: "qorv-module:<type>", then the preset
// file's lines, all joined by LF, none after the last.
juce::String settingsClipboardText (const juce::String& type, const ModuleSettings& settings);
// Whether the text may be pasted into a module of this type: it starts with
// the header of exactly this type followed by a single LF.
bool canPasteSettings (const juce::String& clipboardText, const juce::String& type);
// The pairs to paste into a module of this type; empty unless canPasteSettings.
// Lines are trimmed but the suffix is not trimmed before its "=": a blank
// there names no parameter. Values that are not finite numbers are skipped.
ModuleSettings parsePastedSettings (const juce::String& clipboardText, const juce::String& type);

//==============================================================================
// Whether the module's knobs hold the listed values: every pair names a
// parameter the module owns, within 0.1 % of that parameter's range. An
// empty list never matches; parameters the list does not name play no part.
bool settingsMatch (ZorlinProcessor& processor, const juce::String& key, const ModuleSettings& settings);
// The same for a built-in preset, read in place.
bool presetMatches (ZorlinProcessor& processor, const juce::String& key, const ModulePreset& preset);

// The name the module's preset box shows: the first built-in preset of the
// type that matches, else the first matching user preset in names() order,
// else "Custom".
juce::String currentPresetName (ZorlinProcessor& processor, const juce::String& key, const juce::String& type);

// The user presets read during one pass over many modules: each type's folder
// is listed once per pass, however many modules of the type are matched.
// What the boxes need of each file (every suffix it names with the least and
// the greatest value it gives it) is kept for the session by the file's
// identity, so a file is read again only when it changed, and a folder of
// thousands of presets costs a look at each file, not a read, twice a second.
class PresetNamePass
{
public:
    // currentPresetName, reading through this pass.
    juce::String currentPresetName (ZorlinProcessor& processor, const juce::String& key, const juce::String& type);

    // Each suffix a preset file names, with the least and greatest value it
    // gives that suffix: the file matches exactly when both ends do. A file
    // naming more suffixes than any module has knobs can match no module.
    struct Summary
    {
        struct Range
        {
            juce::String suffix;
            float least = 0.0f, greatest = 0.0f;
        };
        std::vector<Range> ranges;
        bool matchesNothing = true;
    };
    static constexpr size_t mostKnobsOfAModule = 1024;
    static Summary summarise (const ModuleSettings& settings);

private:
    struct TypeFiles
    {
        juce::File dir;
        juce::StringArray names;
        std::vector<std::shared_ptr<const Summary>> summaries;
    };
    std::map<juce::String, TypeFiles> types;
};

} // namespace qorv
