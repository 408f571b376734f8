#include "app/AudioDeviceWatch.h"

#include <system_error>
#include <thread>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace zorlin
{
namespace
{
    bool listsDevice (const juce::AudioIODeviceType& type, const juce::String& name, bool input)
    {
        for (const auto& listed : type.getDeviceNames (input))
            if (listed.trim().equalsIgnoreCase (name.trim()))
                return true;
        return false;
    }

    bool hasAnyDevice (const juce::AudioIODeviceType& type)
    {
        return ! type.getDeviceNames (false).isEmpty() || ! type.getDeviceNames (true).isEmpty();
    }

    // Whether a scanned type lists the wanted device; with no names, any of its devices.
    bool listsWanted (const juce::AudioIODeviceType& type, const WantedDevice& wanted)
    {
        if (wanted.output.isEmpty() && wanted.input.isEmpty())
            return hasAnyDevice (type);
        return (wanted.output.isEmpty() || listsDevice (type, wanted.output, false))
            && (wanted.input.isEmpty() || listsDevice (type, wanted.input, true));
    }

    // libjack prints every failed connection to stderr, five lines a time: a
    // look every two seconds while no server runs would fill the log with
    // them. JUCE's JACK device quietens them the same way while it exists;
    // before any device opened, this does. Only a libjack already loaded is
    // touched.
    void quietenJackMessages()
    {
       #if JUCE_LINUX || JUCE_BSD
        static const bool once = []
        {
            using Printer = void (*) (const char*);
            for (auto* library : { "libjack.so.0", "libjack.so" })
            {
                if (auto* handle = dlopen (library, RTLD_LAZY | RTLD_NOLOAD))
                {
                    for (auto* setter : { "jack_set_error_function", "jack_set_info_function" })
                        if (auto* set = reinterpret_cast<void (*) (Printer)> (dlsym (handle, setter)))
                            set ([] (const char*) {});
                    dlclose (handle);
                    break;
                }
            }
            return true;
        }();
        juce::ignoreUnused (once);
       #endif
    }
} // namespace

std::unique_ptr<juce::AudioIODeviceType> makeSystemDeviceType (const juce::String& typeName)
{
    // Made one at a time and dropped unless it is the one: a type object
    // costs nothing until it scans.
    using Type = juce::AudioIODeviceType;
    Type* (*const makers[]) () = { &Type::createAudioIODeviceType_CoreAudio, &Type::createAudioIODeviceType_ALSA,
                                   &Type::createAudioIODeviceType_JACK };
    for (auto* make : makers)
    {
        std::unique_ptr<Type> type (make());
        if (type != nullptr && type->getTypeName() == typeName)
            return type;
    }
    return nullptr;
}

juce::String findWantedDevice (const WantedDevice& wanted, const juce::StringArray& typeOrder,
                               const DeviceTypeMaker& makeType)
{
    if (wanted.type.isNotEmpty())
    {
        auto type = makeType (wanted.type);
        if (type == nullptr)
            return wanted.type;
        type->scanForDevices();
        if (listsWanted (*type, wanted))
            return wanted.type;
        if (! wanted.orAnyDevice)
            return {};
    }

    for (const auto& name : typeOrder)
    {
        if (name == wanted.type)
            continue;
        if (auto type = makeType (name))
        {
            type->scanForDevices();
            if (hasAnyDevice (*type))
                return name;
        }
    }
    return {};
}

//==============================================================================
// What a look's worker thread and the watch share: the watch goes before the
// look ends when the app quits meanwhile, and a look that hangs never ends.
struct AudioDeviceWatch::Mailbox
{
    // Message thread only; null once the watch is gone.
    AudioDeviceWatch* watch = nullptr;
};

AudioDeviceWatch::AudioDeviceWatch (juce::AudioDeviceManager& m, int ins, int outs, std::function<void (bool)> t,
                                    Options o)
    : manager (m), inputs (ins), outputs (outs), tell (std::move (t)), options (std::move (o))
{
    manager.addChangeListener (this);
    check();
    startTimer (options.retryMs);
}

AudioDeviceWatch::~AudioDeviceWatch()
{
    stopTimer();
    manager.removeChangeListener (this);
    if (mailbox != nullptr)
        mailbox->watch = nullptr;
}

void AudioDeviceWatch::changeListenerCallback (juce::ChangeBroadcaster*)
{
    check();
}

void AudioDeviceWatch::timerCallback()
{
    check();
    if (away && mailbox == nullptr)
        startLooking();
}

bool AudioDeviceWatch::deviceRuns()
{
    // A sound server that died leaves its device in the manager, closed; a
    // device that failed stops playing.
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

bool AudioDeviceWatch::closedByChoice()
{
    // Only the setup the user chose can say so, by naming no device or by
    // keeping no channel on either side (the manager stores channels only
    // when the user picked them). What the device last reported does not
    // count: a JACK client whose ports nobody has connected reports none.
    const auto chosen = manager.createStateXml();
    if (chosen == nullptr)
        return false;
    const auto both = chosen->getStringAttribute ("audioDeviceName");
    const auto silent = [&] (const char* nameKey, const char* channelsKey)
    {
        if (both.isEmpty() && chosen->getStringAttribute (nameKey).isEmpty())
            return true;
        if (! chosen->hasAttribute (channelsKey))
            return false;
        juce::BigInteger channels;
        channels.parseString (chosen->getStringAttribute (channelsKey), 2);
        return channels.isZero();
    };
    return silent ("audioOutputDeviceName", "audioDeviceOutChans") && silent ("audioInputDeviceName", "audioDeviceInChans");
}

void AudioDeviceWatch::check()
{
    const auto runs = deviceRuns();
    if (runs)
    {
        hasRun = true;
        ranType = manager.getCurrentAudioDeviceType();
        ranSetup = manager.getAudioDeviceSetup();
    }

    const auto nowAway = ! runs && ! closedByChoice();
    if (nowAway != away)
    {
        away = nowAway;
        if (away)
        {
            juce::Logger::writeToLog ("Audio stopped: no audio device plays. Looking for it every "
                                      + juce::String (options.retryMs) + " ms.");
        }
        else
        {
            reopenFailureLogged = false;
            if (runs)
                juce::Logger::writeToLog ("Audio plays again through " + ranType + " \"" + ranSetup.outputDeviceName + "\".");
        }
    }
    tell (away);
}

WantedDevice AudioDeviceWatch::wanted()
{
    if (hasRun)
        return { ranType, ranSetup.outputDeviceName, ranSetup.inputDeviceName, false };

    // Never played: what the start asked for, the saved setup or else the
    // default device, and like the start, any device when that one is not there.
    WantedDevice w;
    w.orAnyDevice = true;
    if (const auto saved = manager.createStateXml())
    {
        w.type = saved->getStringAttribute ("deviceType");
        const auto both = saved->getStringAttribute ("audioDeviceName");
        w.output = both.isNotEmpty() ? both : saved->getStringAttribute ("audioOutputDeviceName");
        w.input = both.isNotEmpty() ? both : saved->getStringAttribute ("audioInputDeviceName");
    }
    return w;
}

void AudioDeviceWatch::startLooking()
{
    juce::StringArray order;
    for (auto* type : manager.getAvailableDeviceTypes())
        order.add (type->getTypeName());

    quietenJackMessages();
    mailbox = std::make_shared<Mailbox>();
    mailbox->watch = this;

    // Detached: a look that hangs in the audio system cannot be ended, and
    // must not hold up the quit. It holds only its own copies and the mailbox.
    try
    {
        std::thread ([box = mailbox, target = wanted(), order, makeType = options.makeType]
        {
            const auto found = findWantedDevice (target, order, makeType);
            juce::MessageManager::callAsync ([box, found]
            {
                if (box->watch != nullptr)
                    box->watch->lookAnswered (found);
            });
        }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had now (the process is at its limit): the next
        // retry tries again.
        mailbox = nullptr;
    }
}

void AudioDeviceWatch::lookAnswered (const juce::String& foundType)
{
    mailbox = nullptr;
    check();
    // Back meanwhile (the user chose a device), or still not there.
    if (! away || foundType.isEmpty())
        return;

    const auto error = reopen (foundType);
    if (error.isNotEmpty() && ! reopenFailureLogged)
    {
        reopenFailureLogged = true;
        juce::Logger::writeToLog ("The audio device answers but could not be opened again: " + error);
    }
    check();
}

juce::String AudioDeviceWatch::reopen (const juce::String& foundType)
{
    // The manager's device lists are those of its last scan: a type that
    // did not list the device then is scanned again, now that the look has
    // found it answers.
    const auto target = wanted();
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != foundType)
            continue;
        const auto listed = type->getTypeName() == target.type ? listsWanted (*type, target) : hasAnyDevice (*type);
        if (! listed)
            type->scanForDevices();
    }

    if (hasRun)
    {
        // The device the sound server left behind goes first: it is open in
        // name only. The setup it ran with opens again, not as a choice, so
        // the saved setup stays the one the user chose.
        manager.closeAudioDevice();
        return manager.setAudioDeviceSetup (ranSetup, false);
    }

    // As at the start: the saved setup, or failing that the default device.
    const auto saved = manager.createStateXml();
    return manager.initialise (inputs, outputs, saved.get(), true);
}
} // namespace zorlin
