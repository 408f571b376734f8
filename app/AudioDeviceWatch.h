#pragma once

#include "engine/AudioDeviceState.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zorlin
{
// The device the app means to play through, by names: a type with empty
// names means that type's default device.
struct WantedDevice
{
    juce::String type;
    juce::String output;
    juce::String input;
    // Any device of any type will do when the wanted one is not there, as at
    // a start, which falls back to the default device (no type wanted: only
    // that).
    bool orAnyDevice = false;
};

// Makes a fresh device type object of a type name, or null for a type this
// machine does not have; the object shares nothing with the device manager's.
using DeviceTypeMaker = std::function<std::unique_ptr<juce::AudioIODeviceType> (const juce::String& typeName)>;

// What a look may learn, without making a type object, of an audio system
// whose type objects must only be made and dropped on the message thread: a
// text that changes whenever the devices that type could list change. Empty
// for a type whose objects a worker thread may make, scan and drop itself.
// A type with a fingerprint is one whose object scans only once (JUCE's
// ALSA type); one without scans anew each time it is asked (JUCE's JACK
// type). Safe to call on any thread.
using DeviceFingerprint = std::function<juce::String (const juce::String& typeName)>;

// The audio systems of the platforms the app runs on, by their type names:
// only the type asked for is made.
std::unique_ptr<juce::AudioIODeviceType> makeSystemDeviceType (const juce::String& typeName);

// ALSA's fingerprint: the sound cards and PCM device nodes the kernel lists,
// and whether a PulseAudio or PipeWire server (which ALSA's default device
// plays through) has its socket up. JUCE's ALSA type object changes
// alsa-lib's process-wide state as it is made and dropped (the error
// handler, the global configuration), which the app's ALSA MIDI inputs and
// its device manager's own ALSA type share, and it scans only once, so a
// card that arrives later is seen only by a new one. Read from files alone.
juce::String systemDeviceFingerprint (const juce::String& typeName);

// What the device manager's own lists held when a look began, for the types
// a look may not scan itself (those with a fingerprint).
struct ManagerLists
{
    // Per type name: the fingerprint its list was made at.
    juce::StringPairArray scannedAt;
    // The types whose list holds what the look would take from them: the
    // wanted device in the wanted type (any of its devices where any device
    // will do), any device in another.
    juce::StringArray holding;
};

// Looks for the wanted device: the type it may now be opened in, or empty
// when it is not there. `typeOrder` is the order to look for any device in.
// A type with a fingerprint is answered when its devices changed since the
// manager's list was made, or when that list already holds what the look
// wants (an open is worth trying); any other type is made fresh with
// `makeType` and scanned. A wanted type this machine cannot make is answered
// as found, so that opening it is tried. Blocks for as long as the scans
// take, which for a sound server that hangs is for ever: call it off the
// message thread.
juce::String findWantedDevice (const WantedDevice& wanted, const juce::StringArray& typeOrder,
                               const DeviceTypeMaker& makeType, const DeviceFingerprint& fingerprint = {},
                               const ManagerLists& lists = {});

// How often the watch looks, how it makes the type objects it scans, and
// which types it may only fingerprint off the message thread.
struct AudioDeviceWatchOptions
{
    int retryMs = 2000;
    DeviceTypeMaker makeType = makeSystemDeviceType;
    DeviceFingerprint fingerprint = systemDeviceFingerprint;
};

// Notices that the audio device went away and brings it back when it returns.
//
// A sound server that dies (JACK killed or stopped) leaves the device manager
// holding a closed device; an audio interface that fails stops its device
// with an error; a start without any device opens none. In each case the app
// would otherwise stay silent for good. While the device is away the status
// says so, and every retry interval one look for the wanted device runs on a
// worker thread: libjack's client open and close can hang, and may do so
// holding its library-wide lock, so nothing on the message thread touches
// the audio system until that look has come back and found the device. Only
// then is the device opened again, on the message thread, as the device
// manager requires. A look that hangs is never followed by another, nor
// killed: the window stays responsive and the status keeps saying why it is
// silent.
//
// The manager's device lists are those of its last scan. When a look finds
// that a type's list is out of date (it lacks the device, or the type's
// fingerprint moved: a card arrived, or came back under a new number), the
// manager's type is scanned again on the message thread; a type that scans
// only once, as JUCE's ALSA type does, is replaced in the manager by a fresh
// one. Never while the audio settings are open, whose page holds the type
// object: the user is choosing a device then anyway. After a start that
// opened no device, the first look takes every such list anew: a card or a
// sound server may have come while the app started.
//
// The device setup the holder saves at quit ("audioSetup") is the device
// manager's last explicit setup, which a reopen leaves as it is: a device
// that ran is opened with the setup it ran with, not chosen anew; one that
// never ran is opened the way the start tried to open it: the saved device
// when it is there, otherwise the default device of its type or of the
// first type that has one.
//
// A device the user closed (no device chosen, or no channel) is not away.
// Message thread only; destroy it before the device manager.
class AudioDeviceWatch : private juce::ChangeListener, private juce::Timer
{
public:
    using Options = AudioDeviceWatchOptions;

    // `inputs` and `outputs`: the channels the holder asked for when it
    // opened the device. `tell` hears the state after every look, changed or
    // not.
    AudioDeviceWatch (juce::AudioDeviceManager& manager, int inputs, int outputs,
                      std::function<void (AudioDeviceState)> tell, Options options = {});
    ~AudioDeviceWatch() override;

    bool isAway() const noexcept { return away; }
    AudioDeviceState state() const noexcept;
    // A look for the device is on a worker thread now.
    bool isLooking() const noexcept { return mailbox != nullptr; }

    // Looks at the device now, as a change message or the retry timer does.
    void check();

    // The device the next look searches for.
    WantedDevice wanted();

private:
    struct Mailbox;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    bool deviceRuns();
    // The user closed the device on purpose: no device, or no channel.
    bool closedByChoice();
    void startLooking();
    void lookAnswered (const juce::String& foundType);
    // Opens the wanted device again: empty when it plays, else why not;
    // nothing when the type, scanned anew, holds no device to open.
    std::optional<juce::String> reopen (const juce::String& foundType);
    // The manager's type object of a name; null when it has none.
    juce::AudioIODeviceType* managerType (const juce::String& typeName) const;
    // Whether the manager's list of `type` holds what a look for `target` takes from it.
    static bool holdsWanted (const juce::AudioIODeviceType& type, const WantedDevice& target);
    // Scans the manager's type anew, as the look found its list out of
    // date: a type that scans once (one with a fingerprint, `print` as read
    // now) is replaced by a fresh one. The type object the manager then holds.
    juce::AudioIODeviceType* rescan (juce::AudioIODeviceType& type, const juce::String& print);
    ManagerLists managerLists (const WantedDevice& target) const;

    juce::AudioDeviceManager& manager;
    const int inputs;
    const int outputs;
    std::function<void (AudioDeviceState)> tell;
    Options options;
    // The manager's types in the order it had them at the start: the order a
    // look for any device goes in, whatever a replaced type did to the
    // manager's own.
    juce::StringArray typeOrder;
    // Per type with a fingerprint: the fingerprint its manager list was made at.
    juce::StringPairArray scannedAt;

    bool away = false;
    // The device type and setup last seen playing; hasRun until then false.
    bool hasRun = false;
    juce::String ranType;
    juce::AudioDeviceManager::AudioDeviceSetup ranSetup;
    // A failed reopen is logged once per absence, not every retry.
    bool reopenFailureLogged = false;

    std::shared_ptr<Mailbox> mailbox;

    JUCE_DECLARE_NON_COPYABLE (AudioDeviceWatch)
};
} // namespace zorlin
