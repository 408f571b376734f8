#include "app/AudioDeviceWatch.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <optional>
#include <system_error>
#include <thread>

#if (JUCE_LINUX || JUCE_BSD) && JUCE_ALSA
 #include <alsa/asoundlib.h>
#endif

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <cstdlib>
 #include <cstring>
 #include <dirent.h>
 #include <dlfcn.h>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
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

    // Whether a scanned type's list holds what an open would take from it:
    // in the wanted type the wanted device or, where any device will do (as
    // at a start, which falls back to the type's default device), any of
    // its devices; in another type any device.
    bool offersWanted (const juce::AudioIODeviceType& type, const WantedDevice& wanted, bool isWantedType)
    {
        if (! isWantedType)
            return hasAnyDevice (type);
        return listsWanted (type, wanted) || (wanted.orAnyDevice && hasAnyDevice (type));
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

    // alsa-lib's error handler, as it was when this was made, set again as
    // this goes.
    struct KeptAlsaErrorHandler
    {
        KeptAlsaErrorHandler() = default;
        ~KeptAlsaErrorHandler()
        {
           #if (JUCE_LINUX || JUCE_BSD) && JUCE_ALSA
            snd_lib_error_set_handler (handler);
           #endif
        }
        KeptAlsaErrorHandler (const KeptAlsaErrorHandler&) = delete;
        KeptAlsaErrorHandler& operator= (const KeptAlsaErrorHandler&) = delete;

       #if (JUCE_LINUX || JUCE_BSD) && JUCE_ALSA
        const snd_lib_error_handler_t handler = snd_lib_error;
       #endif
    };

   #if JUCE_LINUX || JUCE_BSD
    // A small file read whole with plain system calls (files under /proc
    // report no size), at most 16 kB of it; empty when it cannot be read.
    juce::String readSmallFile (const char* path)
    {
        const int fd = ::open (path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return {};
        char buffer[16384];
        size_t got = 0;
        while (got < sizeof (buffer))
        {
            const auto n = ::read (fd, buffer + got, sizeof (buffer) - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += (size_t) n;
        }
        ::close (fd);
        return juce::String::fromUTF8 (buffer, (int) got);
    }

    // The names of a folder's entries that begin with "pcm", sorted.
    juce::String pcmNodes (const char* folder)
    {
        juce::StringArray names;
        if (auto* dir = ::opendir (folder))
        {
            while (const auto* entry = ::readdir (dir))
                if (std::strncmp (entry->d_name, "pcm", 3) == 0)
                    names.add (entry->d_name);
            ::closedir (dir);
        }
        names.sort (false);
        return names.joinIntoString (" ");
    }
   #endif
} // namespace

std::unique_ptr<juce::AudioIODeviceType> makeSystemDeviceType (const juce::String& typeName)
{
    // Only the type asked for is made: making another (ALSA's, above all)
    // has effects of its own.
    using Type = juce::AudioIODeviceType;
    const struct
    {
        const char* name;
        Type* (*make)();
    } makers[] {
        { "CoreAudio", &Type::createAudioIODeviceType_CoreAudio },
        { "ALSA", &Type::createAudioIODeviceType_ALSA },
        { "JACK", &Type::createAudioIODeviceType_JACK },
    };
    for (const auto& maker : makers)
    {
        if (typeName != maker.name)
            continue;
        std::unique_ptr<Type> type (maker.make());
        if (type != nullptr && type->getTypeName() == typeName)
            return type;
    }
    return nullptr;
}

juce::String systemDeviceFingerprint (const juce::String& typeName)
{
   #if JUCE_LINUX || JUCE_BSD
    if (typeName != "ALSA")
        return {};

    juce::String print ("ALSA\n");
    // Each card with its number, id and name: a card unplugged and plugged
    // in again under another number changes it.
    print << readSmallFile ("/proc/asound/cards") << "\n";
    // The PCM nodes, pcmC<card>D<device>p for playback and ...c for capture.
    print << pcmNodes ("/dev/snd") << "\n";
    // The sound servers ALSA's default device plays through.
    if (const auto* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
    {
        for (const auto* socket : { "pulse/native", "pipewire-0" })
        {
            const auto path = juce::String (runtime) + "/" + socket;
            struct stat info {};
            print << socket << (::stat (path.toRawUTF8(), &info) == 0 ? " up\n" : " down\n");
        }
    }
    return print;
   #else
    juce::ignoreUnused (typeName);
    return {};
   #endif
}

juce::String findWantedDevice (const WantedDevice& wanted, const juce::StringArray& typeOrder,
                               const DeviceTypeMaker& makeType, const DeviceFingerprint& fingerprint,
                               const ManagerLists& lists)
{
    // Whether the device can now be opened in a type: the wanted device (or,
    // where any will do, any device) in the wanted type, any device in
    // another.
    const auto mayOpen = [&] (const juce::String& name, bool isWantedType)
    {
        if (fingerprint != nullptr)
        {
            if (const auto print = fingerprint (name); print.isNotEmpty())
                return print != lists.scannedAt[name] || lists.holding.contains (name);
        }
        auto type = makeType (name);
        if (type == nullptr)
            return isWantedType;
        type->scanForDevices();
        return offersWanted (*type, wanted, isWantedType);
    };

    if (wanted.type.isNotEmpty())
    {
        if (mayOpen (wanted.type, true))
            return wanted.type;
        if (! wanted.orAnyDevice)
            return {};
    }

    for (const auto& name : typeOrder)
        if (name != wanted.type && mayOpen (name, false))
            return name;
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

AudioDeviceWatch::AudioDeviceWatch (juce::AudioDeviceManager& m, int ins, int outs,
                                    std::function<void (AudioDeviceState)> t, Options o)
    : manager (m), inputs (ins), outputs (outs), tell (std::move (t)), options (std::move (o))
{
    // The manager scanned its types as the app started, a while ago (the
    // window and the editor were made since). A device that plays needs no
    // other list for now, and when it goes away the look answers only a
    // change after this moment; so its lists are taken as made now. After
    // a start that opened none, a card or a sound server that came since
    // that scan would never be seen, as no fingerprint moves again: there
    // the lists count as made at no known moment, and the first look
    // answers every type with a fingerprint, to be scanned once anew.
    const auto listsAreCurrent = deviceRuns();
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        const auto name = type->getTypeName();
        typeOrder.add (name);
        if (listsAreCurrent && options.fingerprint != nullptr)
            if (const auto print = options.fingerprint (name); print.isNotEmpty())
                scannedAt.set (name, print);
    }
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

AudioDeviceState AudioDeviceWatch::state() const noexcept
{
    if (! away)
        return AudioDeviceState::plays;
    return hasRun ? AudioDeviceState::wentAway : AudioDeviceState::noDevice;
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
    tell (state());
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

juce::AudioIODeviceType* AudioDeviceWatch::managerType (const juce::String& typeName) const
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == typeName)
            return type;
    return nullptr;
}

bool AudioDeviceWatch::holdsWanted (const juce::AudioIODeviceType& type, const WantedDevice& target)
{
    return offersWanted (type, target, type.getTypeName() == target.type);
}

ManagerLists AudioDeviceWatch::managerLists (const WantedDevice& target) const
{
    ManagerLists lists;
    lists.scannedAt = scannedAt;
    for (auto* type : manager.getAvailableDeviceTypes())
        if (scannedAt.containsKey (type->getTypeName()) && holdsWanted (*type, target))
            lists.holding.add (type->getTypeName());
    return lists;
}

void AudioDeviceWatch::startLooking()
{
    const auto target = wanted();
    const auto lists = managerLists (target);
    quietenJackMessages();
    mailbox = std::make_shared<Mailbox>();
    mailbox->watch = this;

    // Detached: a look that hangs in the audio system cannot be ended, and
    // must not hold up the quit. It holds only its own copies and the mailbox.
    try
    {
        std::thread ([box = mailbox, target, order = typeOrder, makeType = options.makeType,
                      fingerprint = options.fingerprint, lists]
        {
            const auto found = findWantedDevice (target, order, makeType, fingerprint, lists);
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

    // A type scanned anew that holds nothing to open: nothing was tried.
    const auto error = reopen (foundType);
    if (error && error->isNotEmpty() && ! reopenFailureLogged)
    {
        reopenFailureLogged = true;
        juce::Logger::writeToLog ("The audio device answers but could not be opened again: " + *error);
    }
    check();
}

namespace
{
    bool holdsDeviceSettings (juce::Component& c)
    {
        if (dynamic_cast<juce::AudioDeviceSelectorComponent*> (&c) != nullptr)
            return true;
        for (auto* child : c.getChildren())
            if (holdsDeviceSettings (*child))
                return true;
        return false;
    }

    // The audio settings' page keeps a reference to the type object it shows.
    bool deviceSettingsOpen()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = desktop.getComponent (i); window != nullptr && holdsDeviceSettings (*window))
                return true;
        return false;
    }
} // namespace

juce::AudioIODeviceType* AudioDeviceWatch::rescan (juce::AudioIODeviceType& type, const juce::String& print)
{
    const auto name = type.getTypeName();
    // A type without a fingerprint scans anew each time (JACK's): it keeps
    // its place in the manager, the settings' page its object, and a device
    // it made (which may call back into it) the type that made it.
    if (print.isEmpty())
    {
        type.scanForDevices();
        return &type;
    }
    if (deviceSettingsOpen())
        return &type;

    // One with a fingerprint scans only once: only a fresh object lists
    // what came since. Made and scanned before the old one goes, which stays
    // when no fresh one can be made.
    auto fresh = options.makeType (name);
    if (fresh == nullptr)
        return &type;
    fresh->scanForDevices();
    {
        // JUCE's ALSA type clears alsa-lib's error handler as it is dropped,
        // the one the fresh object set as it was made: it is set again.
        const KeptAlsaErrorHandler handler;
        manager.removeAudioDeviceType (&type);
    }
    auto* added = fresh.get();
    manager.addAudioDeviceType (std::move (fresh));
    scannedAt.set (name, print);
    return added;
}

std::optional<juce::String> AudioDeviceWatch::reopen (const juce::String& foundType)
{
    const auto target = wanted();
    if (auto* type = managerType (foundType))
    {
        // A type with a fingerprint is scanned again only when that moved
        // since its list was made (a look that began before the last scan
        // may answer a change already seen); any other when its list lacks
        // the device the look found. The fingerprint is read before the
        // scan: a change during it makes the next look scan again.
        const auto print = options.fingerprint != nullptr ? options.fingerprint (foundType) : juce::String();
        const auto moved = print.isNotEmpty() && print != scannedAt[foundType];
        if (moved || (print.isEmpty() && ! holdsWanted (*type, target)))
            type = rescan (*type, print);
        if (! holdsWanted (*type, target))
            return std::nullopt;
    }

    if (hasRun)
    {
        // The device the sound server left behind goes first: it is open in
        // name only. The setup it ran with opens again, not as a choice, so
        // the saved setup stays the one the user chose.
        manager.closeAudioDevice();
        return manager.setAudioDeviceSetup (ranSetup, false);
    }

    // As at the start: the saved setup or, when its device is not there, the
    // default device of its type, or of the first type that has one.
    const auto saved = manager.createStateXml();
    return manager.initialise (inputs, outputs, saved.get(), true);
}
} // namespace zorlin
