#include "generator/Morpher.h"

#include "library/PatchLibrary.h"
#include "library/Presets.h"
#include "modules/FlightComputer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace
{
    constexpr int slotCount = 8;

    juce::Identifier slotKey (int slot) { return "prgSlot" + juce::String (slot); }

    // The preset computers' own settings (slot count, order, rate, run switch,
    // morph time) belong to the performance, not to the patch in a slot.
    bool isComputerParameter (const juce::RangedAudioParameter& p) { return p.paramID.startsWith ("prg"); }

    juce::String resolvedPath (const juce::String& path)
    {
        std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.toRawUTF8(), nullptr), &std::free);
        return resolved != nullptr ? juce::String::fromUTF8 (resolved.get()) : juce::String();
    }

    // The file an "l:" reference names, when it may be read: its path,
    // every symbolic link followed, is a regular ".zrack" file inside the
    // library's Patches folder. A reference travels inside patch files, so
    // it is outside input and must not make the program read anything else;
    // File() for every other path.
    juce::File libraryPatchAt (const juce::String& path)
    {
        if (! path.startsWithChar ('/'))
            return {};

        const auto root = resolvedPath (qorv::PatchLibrary::root().getFullPathName());
        const auto target = resolvedPath (path);
        if (root.isEmpty() || target.isEmpty() || ! target.startsWith (root + "/"))
            return {};

        struct stat info {};
        if (::stat (target.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            return {};

        const juce::File file (target);
        return file.hasFileExtension ("zrack") ? file : juce::File();
    }

    // The factory row a reference names: the text from its third character
    // as a whole number, clamped into the list; text that is no number reads
    // 0. The digits are read saturating, so a reference of any length stays
    // a number in range instead of overflowing an int.
    int factoryRow (const juce::String& ref, int factorySize)
    {
        auto c = ref.getCharPointer();
        for (int skipped = 0; skipped < 2 && ! c.isEmpty(); ++skipped)
            ++c;
        while (c.isWhitespace())
            ++c;

        const bool negative = *c == '-';
        if (*c == '-' || *c == '+')
            ++c;

        int64_t value = 0;
        for (; *c >= '0' && *c <= '9'; ++c)
            value = std::min<int64_t> (value * 10 + (*c - '0'), factorySize);

        return juce::jlimit (0, factorySize - 1, (int) (negative ? -value : value));
    }
} // namespace

//==============================================================================
juce::String ZorlinProcessor::slotRef (int slot) const
{
    return apvts.state.getProperty (slotKey (slot)).toString();
}

void ZorlinProcessor::setSlotRef (int slot, const juce::String& ref)
{
    apvts.state.setProperty (slotKey (slot), ref, nullptr);
}

void ZorlinProcessor::createMorpher()
{
    morpher.reset();
    morpher = decltype (morpher) (new Morpher (*this), { [] (Morpher* m) { delete m; } });
    // Only the live processor, built on the message thread, follows slot
    // changes; an offline one built on a worker must not have a timer
    // firing into it from the message thread.
    morpher->live = isOnMessageThread();
    morpher->runTimerAsNeeded();
}

void ZorlinProcessor::setSlotChangesWatched (bool byEditor)
{
    if (morpher == nullptr)
        return;
    morpher->watchedElsewhere = byEditor;
    morpher->runTimerAsNeeded();
}

void ZorlinProcessor::watchSlotChanges()
{
    if (morpher != nullptr)
        morpher->takeUpSlotChange();
}

void ZorlinProcessor::Morpher::runTimerAsNeeded()
{
    const bool needed = live && (morphing || ! watchedElsewhere);
    if (needed && ! isTimerRunning())
        startTimerHz (30);
    else if (! needed && isTimerRunning())
        stopTimer();
}

void ZorlinProcessor::Morpher::patchApplied (const zorlin::PatchDraft& draft)
{
    if (draft.stopGlide)
        processor.stopPatchMorph();
}

void ZorlinProcessor::stopPatchMorph()
{
    if (morpher == nullptr)
        return;

    morpher->morphing = false;
    morpher->fromValues.clear();
    morpher->toValues.clear();
    if (auto* prgA = prgModules[0])
        morpher->lastChange = prgA->changeCount.load();
    morpher->runTimerAsNeeded();
}

//==============================================================================
bool ZorlinProcessor::Morpher::takeUpSlotChange()
{
    auto* prgA = processor.prgModules[0];
    if (prgA == nullptr)
        return false;

    const auto count = prgA->changeCount.load();
    if (count == lastChange)
        return false;

    lastChange = count;
    const auto slot = prgA->currentSlot.load();
    prgA->shownSlot.store (slot);
    begin (slot);
    runTimerAsNeeded();
    return true;
}

void ZorlinProcessor::Morpher::timerCallback()
{
    if (takeUpSlotChange())
        return;

    if (! morphing)
    {
        runTimerAsNeeded();
        return;
    }

    elapsed += tickSeconds;
    const auto t = juce::jlimit (0.0, 1.0, elapsed / std::max (duration, 0.001));
    const auto s = (float) ((3.0 - 2.0 * t) * t * t);
    const bool last = t >= 1.0;

    // Steps below the threshold are not worth a parameter notification; the
    // last tick lands every knob exactly on its target, however close the
    // tick before it left the knob.
    const auto n = std::min (fromValues.size(), toValues.size());
    for (size_t i = 0; i < n; ++i)
    {
        auto* param = fromValues[i].first;
        const auto from = fromValues[i].second;
        const auto to = toValues[i].second;
        const auto v = last ? to : from + (to - from) * s;
        const auto present = param->getValue();
        if (std::abs (present - v) > 0.0005f || (last && present != v))
            param->setValueNotifyingHost (v);
    }

    if (last)
    {
        morphing = false;
        runTimerAsNeeded();
    }
}

void ZorlinProcessor::Morpher::begin (int slot)
{
    fromValues.clear();
    toValues.clear();

    const auto factorySize = (int) presets::factory().size();
    if (factorySize == 0)
        return;

    const auto n = juce::jlimit (0, slotCount - 1, slot);
    auto ref = processor.slotRef (n);
    if (ref.isEmpty())
    {
        ref = pick (slot, factorySize);
        processor.setSlotRef (n, ref);
    }

    // The morph time is the computer's own, which no slot load changes.
    auto* prgA = processor.prgModules[0];
    const auto* morphTime = processor.apvts.getRawParameterValue (prgPrefix (0) + ".morph");
    const auto m = morphTime != nullptr ? (double) morphTime->load() : 0.0;
    const bool glides = prgA != nullptr && m > shortestGlide;

    // The computers' own knobs stand through every load. Before a glide so
    // do the float knobs: the glide takes each from where it stands to where
    // the load would have put it, and none is written to the new patch and
    // back, which the audio thread could play in between.
    zorlin::StandingKnobs standing;
    standing.stands = [glides] (const juce::RangedAudioParameter& param)
    {
        return isComputerParameter (param) || (glides && dynamic_cast<const juce::AudioParameterFloat*> (&param) != nullptr);
    };

    if (ref.startsWith ("l:"))
    {
        // An unusable file changes nothing and frees the slot for a new
        // pick; a glide under way runs out its time without moving knobs.
        if (! loadLibraryPatch (ref.substring (2), standing))
        {
            processor.setSlotRef (n, {});
            return;
        }
    }
    else
    {
        processor.apply (presets::draftOf (processor, factoryRow (ref, factorySize)), &standing);
    }

    if (! glides)
    {
        morphing = false;
        return;
    }

    // Cables, placements and everything else of the new patch are in place
    // already; the float knobs start where they stand.
    for (const auto& [param, target] : standing.targets)
    {
        if (isComputerParameter (*param))
            continue;
        fromValues.emplace_back (param, param->getValue());
        toValues.emplace_back (param, target);
    }
    elapsed = 0.0;
    duration = m;
    morphing = true;
}

juce::String ZorlinProcessor::Morpher::pick (int slot, int factorySize)
{
    // The factory patches first, then the user's files, category by
    // category in the library's own order.
    juce::Array<juce::File> files;
    for (const auto& category : qorv::PatchLibrary::categories())
        files.addArray (qorv::PatchLibrary::patches (category));

    ++pickCount;
    // The seed is computed in 32 bits with wrap-around, so a pick comes out
    // the same on every machine, and widened with its sign.
    const auto seed = (int32_t) ((uint32_t) slot * 977u + (uint32_t) pickCount * 40503u);
    juce::Random random ((juce::int64) seed);
    const auto i = random.nextInt (factorySize + files.size());
    if (i < factorySize)
        return "f:" + juce::String (i);
    return "l:" + files.getReference (i - factorySize).getFullPathName();
}

bool ZorlinProcessor::Morpher::loadLibraryPatch (const juce::String& path, zorlin::StandingKnobs& standing)
{
    const auto file = libraryPatchAt (path);
    if (file == juce::File())
        return false;

    auto xml = qorv::PatchLibrary::readXml (file);
    if (xml == nullptr)
        return false;

    // A file replaces every state key, but the slot assignments belong to
    // the performance: a file from another session would otherwise wipe the
    // other slots, and the pick just stored, on its first visit.
    auto& state = processor.apvts.state;
    std::array<bool, slotCount> assigned {};
    std::array<juce::var, slotCount> refs;
    for (int n = 0; n < slotCount; ++n)
    {
        assigned[(size_t) n] = state.hasProperty (slotKey (n));
        refs[(size_t) n] = state[slotKey (n)];
    }

    if (! processor.loadPatchFile (*xml, &standing))
        return false;

    for (int n = 0; n < slotCount; ++n)
    {
        if (assigned[(size_t) n])
            state.setProperty (slotKey (n), refs[(size_t) n], nullptr);
        else
            state.removeProperty (slotKey (n), nullptr);
    }
    return true;
}
