#include "library/ModulePresetStore.h"

#include "engine/FileRead.h"
#include "engine/PluginProcessor.h"
#include "library/AppFolders.h"
#include "library/FileNames.h"
#include "library/PatchLibrary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace qorv
{

namespace
{
    const juce::String clipboardHeader { "qorv-module:" };

    // The largest module writes under 2 kB. A file thirty times that size
    // is no preset, and the preset boxes read every user preset of the
    // types they show once a session (then again whenever it changed), so
    // it is not read at all: a folder of thousands of such files would
    // otherwise hold the message thread for seconds.
    constexpr int largestPresetFile = 64 * 1024;

    const juce::String presetSuffix { ".txt" };

    juce::File fileIn (const juce::File& dir, const juce::String& name)
    {
        // Not getChildFile, which reads a name starting with "~" as a home
        // folder, outside the type folder.
        return PatchLibrary::child (dir, ModulePresetStore::fileNameFor (name) + presetSuffix);
    }

    juce::StringArray namesIn (const juce::File& dir)
    {
        juce::StringArray names;
        if (! dir.isDirectory())
            return names;

        for (const auto& file : dir.findChildFiles (juce::File::findFiles, false, "*.txt", juce::File::FollowSymlinks::noCycles))
        {
            // Only names that lead back to their own file: a hidden ".x.txt"
            // or a hand-made "a:b.txt" could be neither recalled nor deleted
            // by name.
            const auto name = file.getFileNameWithoutExtension();
            if (ModulePresetStore::fileNameFor (name) == name)
                names.add (name);
        }
        names.sortNatural();
        return names;
    }

    // The text of a preset file; empty when it is missing, unreadable, far
    // larger than any preset or not UTF-8.
    juce::String readPresetText (const juce::File& file)
    {
        // Through the checked read: a FIFO or a device named like a preset
        // must not hold the message thread while the preset menu is built.
        juce::MemoryBlock bytes;
        if (! zorlin::fileRead::read (file, largestPresetFile, bytes).ok())
            return {};

        auto* text = static_cast<const char*> (bytes.getData());
        auto size = (int) bytes.getSize();
        // A byte-order mark an editor may have added is no part of the first suffix.
        if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
        {
            text += 3;
            size -= 3;
        }
        // Bytes that are not UTF-8 are not a preset; decoding them anyway
        // would read past the end of a broken sequence.
        if (size <= 0 || ! juce::CharPointer_UTF8::isValidString (text, size))
            return {};

        return juce::String::fromUTF8 (text, size);
    }

    // Calls visit with each line of the text, split at LF, CR LF or a lone
    // CR, until visit returns false; false when it was stopped.
    template <typename Visit>
    bool forEachLine (const juce::String& text, Visit&& visit)
    {
        auto next = text.getCharPointer();
        for (;;)
        {
            const auto start = next;
            while (! next.isEmpty() && *next != '\r' && *next != '\n')
                ++next;
            if (! visit (juce::String (start, next)))
                return false;
            if (next.isEmpty())
                return true;
            if (*next == '\r' && next[1] == '\n')
                ++next;
            ++next;
        }
    }

    // One "suffix=value" line: trimmed, split at its first "=", the suffix
    // trimmed too when trimSuffix is set. False for a line without "=" and
    // for a value that is not a finite number.
    bool readPair (const juce::String& rawLine, bool trimSuffix, juce::String& suffix, float& value)
    {
        const auto line = rawLine.trim();
        const int equals = line.indexOfChar ('=');
        if (equals < 0)
            return false;

        // getFloatValue skips the blanks after "=" in any case.
        value = line.substring (equals + 1).getFloatValue();
        suffix = trimSuffix ? line.substring (0, equals).trim() : line.substring (0, equals);
        return std::isfinite (value);
    }

    juce::String settingsLine (const juce::String& suffix, float value)
    {
        return suffix + "=" + juce::String (value, 6);
    }

    juce::StringArray settingsLines (const ModuleSettings& settings)
    {
        juce::StringArray lines;
        lines.ensureStorageAllocated ((int) settings.size());
        for (const auto& [suffix, value] : settings)
            lines.add (settingsLine (suffix, value));
        return lines;
    }

    bool closeEnough (const juce::RangedAudioParameter& parameter, float wanted)
    {
        const auto& range = parameter.getNormalisableRange();
        const auto current = parameter.convertFrom0to1 (parameter.getValue());
        const double length = std::max ((double) range.end - (double) range.start, 1.0e-6);
        // A value read back from the normalised knob position, or from six
        // decimals in a file, is off by a few float steps of its own size;
        // those steps must not decide a match at exactly 0.1 %.
        const double slack = 4.0 * std::numeric_limits<float>::epsilon()
                           * std::max ({ (double) std::abs (current), (double) std::abs (wanted), length });
        return std::abs ((double) current - (double) wanted) <= 0.001 * length + slack;
    }

    bool pairMatches (ZorlinProcessor& processor, const juce::String& key, const juce::String& suffix, float value)
    {
        const auto id = key + suffix;
        auto* parameter = processor.apvts.getParameter (id);
        // A pair that spells another module's parameter is not this
        // module's setting: it counts as missing.
        return parameter != nullptr && closeEnough (*parameter, value) && processor.ownerKeyForParam (id) == key;
    }

    template <typename Pairs>
    bool matches (ZorlinProcessor& processor, const juce::String& key, const Pairs& pairs)
    {
        if (pairs.empty())
            return false;

        for (const auto& [suffix, value] : pairs)
            if (! pairMatches (processor, key, suffix, value))
                return false;
        return true;
    }

} // namespace

//==============================================================================
juce::File ModulePresetStore::dirFor (const juce::String& type)
{
    return zorlin::appFolder (zorlin::AppFolder::modulePresets).getChildFile (type);
}

juce::File ModulePresetStore::fileFor (const juce::String& type, const juce::String& name)
{
    return fileIn (dirFor (type), name);
}

juce::String ModulePresetStore::fileNameFor (const juce::String& name)
{
    auto legal = juce::File::createLegalFileName (name.trim());
    while (legal.startsWithChar ('.'))
        legal = legal.substring (1).trimStart();
    legal = zorlin::fileNames::fitted (legal.trimEnd(), zorlin::fileNames::roomFor (presetSuffix));
    return legal.isEmpty() ? juce::String ("Untitled preset") : legal;
}

juce::StringArray ModulePresetStore::names (const juce::String& type)
{
    return namesIn (dirFor (type));
}

ModuleSettings ModulePresetStore::load (const juce::String& type, const juce::String& name)
{
    return parseFileText (readPresetText (fileFor (type, name)));
}

zorlin::fileWrite::Result ModulePresetStore::save (const juce::String& type, const juce::String& name,
                                                   const ModuleSettings& settings)
{
    // The text carries its own line ends; it goes to the disk as it is.
    const auto text = fileText (settings).toStdString();
    return zorlin::fileWrite::replace (fileFor (type, name), text.data(), text.size());
}

bool ModulePresetStore::remove (const juce::String& type, const juce::String& name)
{
    const auto file = fileFor (type, name);
    if (file.existsAsFile())
        file.deleteFile();
    return ! file.exists();
}

juce::String ModulePresetStore::fileText (const ModuleSettings& settings)
{
    return settingsLines (settings).joinIntoString ("\r\n");
}

ModuleSettings ModulePresetStore::parseFileText (const juce::String& text)
{
    ModuleSettings settings;
    forEachLine (text, [&settings] (const juce::String& line) {
        juce::String suffix;
        float value = 0.0f;
        if (readPair (line, true, suffix, value))
            settings.emplace_back (suffix, value);
        return true;
    });
    return settings;
}

//==============================================================================
juce::String settingsClipboardText (const juce::String& type, const ModuleSettings& settings)
{
    auto lines = settingsLines (settings);
    lines.insert (0, clipboardHeader + type);
    return lines.joinIntoString ("\n");
}

bool canPasteSettings (const juce::String& clipboardText, const juce::String& type)
{
    return clipboardText.startsWith (clipboardHeader + type + "\n");
}

ModuleSettings parsePastedSettings (const juce::String& clipboardText, const juce::String& type)
{
    ModuleSettings settings;
    if (! canPasteSettings (clipboardText, type))
        return settings;

    bool header = true;
    forEachLine (clipboardText, [&] (const juce::String& line) {
        juce::String suffix;
        float value = 0.0f;
        // The header line is dropped unread; a blank before "=" stays part
        // of the suffix and so names no parameter.
        if (! std::exchange (header, false) && readPair (line, false, suffix, value))
            settings.emplace_back (suffix, value);
        return true;
    });
    return settings;
}

//==============================================================================
bool settingsMatch (ZorlinProcessor& processor, const juce::String& key, const ModuleSettings& settings)
{
    return matches (processor, key, settings);
}

bool presetMatches (ZorlinProcessor& processor, const juce::String& key, const ModulePreset& preset)
{
    return matches (processor, key, preset.values);
}

juce::String currentPresetName (ZorlinProcessor& processor, const juce::String& key, const juce::String& type)
{
    return PresetNamePass().currentPresetName (processor, key, type);
}

namespace
{
    // The summaries of the preset files read so far, by path, each with the
    // identity its file had when read. Bounded: past this many files the
    // whole cache starts again.
    constexpr size_t mostFilesRemembered = 20000;

    struct Remembered
    {
        zorlin::fileRead::Identity identity;
        std::shared_ptr<const PresetNamePass::Summary> summary;
    };

    std::mutex rememberedLock;
    std::map<juce::String, Remembered> remembered;

    std::shared_ptr<const PresetNamePass::Summary> summaryOf (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        const auto identity = zorlin::fileRead::Identity::of (file);
        {
            const std::lock_guard<std::mutex> lock (rememberedLock);
            if (const auto found = remembered.find (path); found != remembered.end() && found->second.identity == identity)
                return found->second.summary;
        }

        auto summary = std::make_shared<const PresetNamePass::Summary> (
            PresetNamePass::summarise (ModulePresetStore::parseFileText (readPresetText (file))));
        if (! identity.settled())
            return summary;
        const std::lock_guard<std::mutex> lock (rememberedLock);
        if (remembered.size() >= mostFilesRemembered)
            remembered.clear();
        remembered[path] = { identity, summary };
        return summary;
    }

    bool summaryMatches (ZorlinProcessor& processor, const juce::String& key, const PresetNamePass::Summary& summary)
    {
        if (summary.matchesNothing)
            return false;
        for (const auto& range : summary.ranges)
            if (! pairMatches (processor, key, range.suffix, range.least)
                || ! pairMatches (processor, key, range.suffix, range.greatest))
                return false;
        return true;
    }
} // namespace

PresetNamePass::Summary PresetNamePass::summarise (const ModuleSettings& settings)
{
    Summary summary;
    std::map<juce::String, size_t> at;
    for (const auto& [suffix, value] : settings)
    {
        const auto [found, fresh] = at.try_emplace (suffix, summary.ranges.size());
        if (fresh)
        {
            if (summary.ranges.size() == mostKnobsOfAModule)
                return {};
            summary.ranges.push_back ({ suffix, value, value });
            continue;
        }
        auto& range = summary.ranges[found->second];
        range.least = std::min (range.least, value);
        range.greatest = std::max (range.greatest, value);
    }
    summary.matchesNothing = summary.ranges.empty();
    return summary;
}

juce::String PresetNamePass::currentPresetName (ZorlinProcessor& processor, const juce::String& key, const juce::String& type)
{
    for (const auto& preset : modulePresetsFor (type))
        if (presetMatches (processor, key, preset))
            return preset.name;

    auto [found, isNew] = types.try_emplace (type);
    auto& files = found->second;
    if (isNew)
    {
        // The folder is looked up once: on Linux each lookup reads the XDG file.
        files.dir = ModulePresetStore::dirFor (type);
        files.names = namesIn (files.dir);
        files.summaries.resize ((size_t) files.names.size());
    }

    for (int i = 0; i < files.names.size(); ++i)
    {
        auto& summary = files.summaries[(size_t) i];
        if (summary == nullptr)
            summary = summaryOf (fileIn (files.dir, files.names[i]));
        if (summaryMatches (processor, key, *summary))
            return files.names[i];
    }

    return "Custom";
}

} // namespace qorv
