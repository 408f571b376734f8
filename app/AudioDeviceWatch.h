#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>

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

// The audio systems of the platforms the app runs on, by their type names.
std::unique_ptr<juce::AudioIODeviceType> makeSystemDeviceType (const juce::String& typeName);

// Scans fresh type objects for the wanted device: the type it was found in,
// or empty when it is not there. `typeOrder` is the order to look for any
// device in. A wanted type this machine cannot make is answered as found, so
// that opening it is tried. Blocks for as long as the scans take, which for
// a sound server that hangs is for ever: call it off the message thread.
juce::String findWantedDevice (const WantedDevice& wanted, const juce::StringArray& typeOrder,
                               const DeviceTypeMaker& makeType);

// How often the watch looks, and how it makes the type objects it scans.
struct AudioDeviceWatchOptions
{
    int retryMs = 2000;
    DeviceTypeMaker makeType = makeSystemDeviceType;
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
// manager requires; its type is scanned there again first only when the
// manager's own list lacks the device (a start that found none). A look that
// hangs is never followed by another, nor killed: the window stays
// responsive and the status keeps saying why it is silent.
//
// The device setup the holder saves at quit ("audioSetup") is the device
// manager's last explicit setup, which a reopen leaves as it is: a device
// that ran is opened with the setup it ran with, not chosen anew; one that
// never ran is opened the way the start tried to open it.
//
// A device the user closed (no device chosen, or no channel) is not away.
// Message thread only; destroy it before the device manager.
class AudioDeviceWatch : private juce::ChangeListener, private juce::Timer
{
public:
    using Options = AudioDeviceWatchOptions;

    // `inputs` and `outputs`: the channels the holder asked for when it
    // opened the device. `tell` hears the status (true: away) after every
    // look, changed or not, so that a processor made anew since hears it too.
    AudioDeviceWatch (juce::AudioDeviceManager& manager, int inputs, int outputs,
                      std::function<void (bool away)> tell, Options options = {});
    ~AudioDeviceWatch() override;

    bool isAway() const noexcept { return away; }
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
    // Opens the wanted device again; empty when it plays, else why not.
    juce::String reopen (const juce::String& foundType);

    juce::AudioDeviceManager& manager;
    const int inputs;
    const int outputs;
    std::function<void (bool)> tell;
    Options options;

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
