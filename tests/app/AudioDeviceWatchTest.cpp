// The audio device goes away and comes back: a device manager of JUCE's own
// on a fake sound server whose devices close from a thread of the server's
// when it dies, as JACK's do. Its type object scans once, as JUCE's ALSA type
// does: only a new one sees devices that came since. The watch must say why
// there is no sound, look for the device only off the message thread and
// never pile up looks, open it again once it is back, and leave the saved
// device setup as it was. A server that lists its devices by fingerprint
// (as ALSA's kernel does) is looked at without making a type object off the
// message thread, and only when that fingerprint moves.

#include "app/AudioDeviceWatch.h"
#include "tests/support/MessagePump.h"

#include <alsa/asoundlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using testing_support::letATimerRun;
using testing_support::pumpUntil;

constexpr int retryMs = 20;

bool onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}

class FakeDevice;

// A sound server with two outputs. Scans see its devices only while it
// runs; a server told to hang keeps every scan off the message thread
// waiting until it is let go, as a libjack that deadlocks would.
struct FakeServer
{
    std::mutex lock;
    std::condition_variable released;
    bool up = true;
    bool hangScans = false;
    // Opens still to refuse while it runs: a server that answers a scan and
    // is gone again by the open.
    int opensToRefuse = 0;
    std::vector<FakeDevice*> openDevices;

    // Which arrival of the server this is: a card plugged in again comes
    // under a new number, and a device made from a list of an earlier
    // arrival names a card that is no longer there.
    int arrival = 0;

    std::atomic<int> workerScans { 0 };
    std::atomic<int> messageThreadScans { 0 };
    std::atomic<int> scansWaiting { 0 };
    std::atomic<int> opens { 0 };
    // Type objects made off the message thread.
    std::atomic<int> workerMakes { 0 };

    juce::StringArray outputs() const { return up ? juce::StringArray { "speakers", "headphones" } : juce::StringArray(); }

    void scan (juce::StringArray& names, int& listedArrival)
    {
        if (onMessageThread())
        {
            ++messageThreadScans;
        }
        else
        {
            ++workerScans;
            std::unique_lock<std::mutex> l (lock);
            ++scansWaiting;
            released.wait (l, [this] { return ! hangScans; });
            --scansWaiting;
        }
        std::lock_guard<std::mutex> l (lock);
        names = outputs();
        listedArrival = arrival;
    }

    void setHanging (bool hang)
    {
        {
            std::lock_guard<std::mutex> l (lock);
            hangScans = hang;
        }
        released.notify_all();
    }

    void comeUp()
    {
        std::lock_guard<std::mutex> l (lock);
        up = true;
    }

    // Unplugged and plugged in again: back under a new number.
    void comeBackRenumbered()
    {
        std::lock_guard<std::mutex> l (lock);
        up = true;
        ++arrival;
    }

    // What the kernel would show of it, without a type object.
    juce::String fingerprint()
    {
        std::lock_guard<std::mutex> l (lock);
        return up ? "card " + juce::String (arrival) : juce::String ("no card");
    }

    // Dies: every open device hears it on a thread of the server's, which
    // is over when this returns.
    void goDown();
};

class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (FakeServer& s, const juce::String& name, int listedArrival)
        : juce::AudioIODevice (name, "Fake"), server (s), arrival (listedArrival) {}
    ~FakeDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "left", "right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        std::lock_guard<std::mutex> l (server.lock);
        if (! server.up || server.opensToRefuse > 0 || arrival != server.arrival)
        {
            server.opensToRefuse = juce::jmax (0, server.opensToRefuse - 1);
            return lastError = "no server";
        }
        ++server.opens;
        active = outputs;
        isOpenNow = true;
        server.openDevices.push_back (this);
        return lastError = {};
    }

    void close() override
    {
        stop();
        std::lock_guard<std::mutex> l (server.lock);
        isOpenNow = false;
        server.openDevices.erase (std::remove (server.openDevices.begin(), server.openDevices.end(), this),
                                  server.openDevices.end());
    }

    bool isOpen() override { return isOpenNow; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! isOpenNow || newCallback == nullptr)
            return;
        newCallback->audioDeviceAboutToStart (this);
        callback = newCallback;
    }

    void stop() override
    {
        if (auto* old = callback.exchange (nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback.load() != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // The server is gone: the device stops its callback and closes itself,
    // on the server's thread.
    void serverGone()
    {
        stop();
        isOpenNow = false;
    }

private:
    FakeServer& server;
    const int arrival;
    std::atomic<juce::AudioIODeviceCallback*> callback { nullptr };
    std::atomic<bool> isOpenNow { false };
    juce::BigInteger active;
    juce::String lastError;
};

void FakeServer::goDown()
{
    std::vector<FakeDevice*> devices;
    {
        std::lock_guard<std::mutex> l (lock);
        up = false;
        devices.swap (openDevices);
    }
    std::thread ([devices]
    {
        for (auto* d : devices)
            d->serverGone();
    }).join();
}

class FakeType : public juce::AudioIODeviceType
{
public:
    explicit FakeType (std::shared_ptr<FakeServer> s) : juce::AudioIODeviceType ("Fake"), server (std::move (s))
    {
        if (! onMessageThread())
            ++server->workerMakes;
    }

    // Once, as JUCE's ALSA type: what came later only a new object sees.
    void scanForDevices() override
    {
        if (hasScanned)
            return;
        hasScanned = true;
        server->scan (names, arrival);
    }
    juce::StringArray getDeviceNames (bool input) const override { return input ? juce::StringArray() : names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool input) const override
    {
        return d == nullptr || input ? -1 : names.indexOf (d->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
    {
        return names.contains (output) ? new FakeDevice (*server, output, arrival) : nullptr;
    }

private:
    std::shared_ptr<FakeServer> server;
    juce::StringArray names;
    int arrival = 0;
    bool hasScanned = false;
};

// A type whose devices never answer: the first in the manager's order, as
// ALSA without a sound card is.
class EmptyType : public juce::AudioIODeviceType
{
public:
    EmptyType() : juce::AudioIODeviceType ("Empty") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return {}; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return nullptr; }
};

class FakeManager : public juce::AudioDeviceManager
{
public:
    explicit FakeManager (std::shared_ptr<FakeServer> s) : server (std::move (s)) {}

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add (new EmptyType());
        types.add (new FakeType (server));
    }

private:
    std::shared_ptr<FakeServer> server;
};

// The fake server's type, as a type a worker may scan (JACK's kind), or as
// one it may only fingerprint (ALSA's kind).
zorlin::DeviceFingerprint noFingerprint()
{
    return [] (const juce::String&) { return juce::String(); };
}

zorlin::DeviceFingerprint kernelFingerprint (std::shared_ptr<FakeServer> server)
{
    return [server] (const juce::String& name) { return name == "Fake" ? server->fingerprint() : juce::String(); };
}

zorlin::DeviceTypeMaker fakeMaker (std::shared_ptr<FakeServer> server)
{
    return [server] (const juce::String& name) -> std::unique_ptr<juce::AudioIODeviceType>
    {
        if (name == "Fake")
            return std::make_unique<FakeType> (server);
        if (name == "Empty")
            return std::make_unique<EmptyType>();
        return nullptr;
    };
}

// The setup the user chose earlier and the holder saved: the headphones,
// which are not the default device, so a reopen that picks the default is
// caught.
const char* const savedHeadphones = R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="headphones" audioInputDeviceName="" audioDeviceRate="48000.0"/>)";

juce::String stateText (const juce::AudioDeviceManager& manager)
{
    const auto xml = manager.createStateXml();
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : "none";
}

using State = zorlin::AudioDeviceState;

struct DeviceWatch : ::testing::Test
{
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::unique_ptr<FakeManager> manager;
    std::vector<State> told;
    zorlin::DeviceFingerprint fingerprint = noFingerprint();
    std::unique_ptr<zorlin::AudioDeviceWatch> watch;

    ~DeviceWatch() override
    {
        watch = nullptr;
        manager = nullptr;
        // A look still on its thread ends before the server it scans goes.
        server->setHanging (false);
        EXPECT_TRUE (pumpUntil ([this] { return server->scansWaiting.load() == 0; }, "every look to end"));
    }

    // A device manager opened as the holder opens it at a start: the saved
    // setup, or failing that the default device.
    void start (const char* saved, bool serverUp = true)
    {
        watch = nullptr;
        told.clear();
        {
            std::lock_guard<std::mutex> l (server->lock);
            server->up = serverUp;
        }
        manager = std::make_unique<FakeManager> (server);
        const auto xml = saved != nullptr ? juce::parseXML (saved) : nullptr;
        manager->initialise (0, 2, xml.get(), true);
    }

    void startWatching()
    {
        watch = std::make_unique<zorlin::AudioDeviceWatch> (*manager, 0, 2, [this] (State state) { told.push_back (state); },
                                                            zorlin::AudioDeviceWatch::Options { retryMs, fakeMaker (server),
                                                                                               fingerprint });
    }

    bool plays()
    {
        auto* device = manager->getCurrentAudioDevice();
        return device != nullptr && device->isOpen() && device->isPlaying();
    }

    juce::String playingDevice()
    {
        return plays() ? manager->getCurrentAudioDevice()->getName() : juce::String ("nothing");
    }

    // Whether the state last told is the one given.
    bool toldState (State state) const { return ! told.empty() && told.back() == state; }
    bool toldAway (bool away) const { return ! told.empty() && (told.back() != State::plays) == away; }

    // Several retry intervals: a look that was due has been started.
    void letLooksRun()
    {
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE (letATimerRun (2 * retryMs, "the watch's retry timer"));
    }
};

//==============================================================================
struct Setup
{
    const char* name;
    const char* saved;
    const char* device;
};

const Setup setups[] {
    // The user's own choice, saved.
    { "saved headphones", savedHeadphones, "headphones" },
    // Nothing saved (a first start): the default device.
    { "default device", nullptr, "speakers" },
};

TEST_F (DeviceWatch, TheServerDiesAndComesBackTheDeviceReopensAsItWas)
{
    for (const auto& setup : setups)
    {
        SCOPED_TRACE (setup.name);
        start (setup.saved);
        ASSERT_EQ (playingDevice(), setup.device);
        const auto savedBefore = stateText (*manager);
        const auto workerScansBefore = server->workerScans.load();
        const auto messageScansBefore = server->messageThreadScans.load();

        startWatching();
        EXPECT_TRUE (toldAway (false));
        letLooksRun();
        EXPECT_EQ (server->workerScans.load(), workerScansBefore) << "no look while the device plays";

        server->goDown();
        ASSERT_TRUE (pumpUntil ([&] { return toldAway (true); }, "the watch to say the device is away"));
        EXPECT_TRUE (toldState (State::wentAway)) << "a device that played went away";
        EXPECT_TRUE (watch->isAway());
        letLooksRun();
        EXPECT_GT (server->workerScans.load(), workerScansBefore) << "it looks for the device";
        EXPECT_EQ (server->messageThreadScans.load(), messageScansBefore) << "no scan on the message thread while the server is away";
        EXPECT_FALSE (plays());
        EXPECT_EQ (stateText (*manager), savedBefore) << "the saved setup while the device is away";

        server->comeUp();
        ASSERT_TRUE (pumpUntil ([&] { return plays() && toldAway (false); }, "the device to play again"));
        EXPECT_EQ (playingDevice(), setup.device);
        EXPECT_EQ (server->messageThreadScans.load(), messageScansBefore) << "the manager's lists still named the device";
        EXPECT_EQ (stateText (*manager), savedBefore) << "the saved setup after the device came back";

        // And again: the reopened device is watched like the first.
        server->goDown();
        ASSERT_TRUE (pumpUntil ([&] { return toldAway (true); }, "the second absence told"));
        server->comeUp();
        ASSERT_TRUE (pumpUntil ([&] { return plays() && toldAway (false); }, "the device back a second time"));
        EXPECT_EQ (stateText (*manager), savedBefore);
    }
}

// The two kinds of sound system: one a look scans on its worker with a type
// object of its own (JACK's kind), one it may only fingerprint there (ALSA's).
struct Kind
{
    const char* name;
    bool fingerprinted;
};

const Kind kinds[] {
    { "scanned by the look", false },
    { "fingerprinted by the look", true },
};

TEST_F (DeviceWatch, AStartWithoutADeviceOpensOneWhenItComes)
{
    for (const auto& kind : kinds)
    {
        for (const auto& setup : setups)
        {
            SCOPED_TRACE (std::string (kind.name) + ", " + setup.name);
            fingerprint = kind.fingerprinted ? kernelFingerprint (server) : noFingerprint();
            start (setup.saved, false);
            ASSERT_EQ (manager->getCurrentAudioDevice(), nullptr);
            const auto savedBefore = stateText (*manager);
            const auto makesBefore = server->workerMakes.load();
            const auto messageScansBefore = server->messageThreadScans.load();

            startWatching();
            EXPECT_TRUE (toldState (State::noDevice)) << "no device from the start, none went away";
            const auto wanted = watch->wanted();
            EXPECT_TRUE (wanted.orAnyDevice) << "like a start, any device will do";
            EXPECT_EQ (wanted.output, setup.saved != nullptr ? "headphones" : "");
            letLooksRun();
            EXPECT_FALSE (plays());
            EXPECT_EQ (server->messageThreadScans.load(), messageScansBefore) << "nothing new to scan for";

            // The manager's own type object scanned before the device came,
            // and never lists it.
            server->comeUp();
            ASSERT_TRUE (pumpUntil ([&] { return plays() && toldState (State::plays); }, "the device that came to play"));
            EXPECT_EQ (playingDevice(), setup.device);
            EXPECT_EQ (stateText (*manager), savedBefore) << "the saved setup is the one the start had";
            if (kind.fingerprinted)
                EXPECT_EQ (server->workerMakes.load(), makesBefore) << "no type object off the message thread";
        }
    }
}

TEST_F (DeviceWatch, ACardBackUnderANewNumberPlaysAndNothingIsScannedWhileNothingChanges)
{
    fingerprint = kernelFingerprint (server);
    start (savedHeadphones);
    const auto savedBefore = stateText (*manager);
    startWatching();
    ASSERT_TRUE (toldState (State::plays));

    const auto scansAtStart = server->messageThreadScans.load();
    server->goDown();
    ASSERT_TRUE (pumpUntil ([&] { return toldState (State::wentAway); }, "the unplugged card told"));
    // The first look after the unplugging finds the list out of date once;
    // then nothing changes, and nothing is scanned again.
    const auto rescanned = [&] { return server->messageThreadScans.load() > scansAtStart; };
    ASSERT_TRUE (pumpUntil (rescanned, "the list made again after the card went"));
    const auto scans = server->messageThreadScans.load();
    letLooksRun();
    letLooksRun();
    EXPECT_EQ (server->messageThreadScans.load(), scans) << "a list made again while nothing changed";
    EXPECT_EQ (server->workerMakes.load(), 0);
    EXPECT_EQ (server->workerScans.load(), 0);

    // Plugged in again under a new number: a device opened from a list made
    // before would name the old one.
    server->comeBackRenumbered();
    ASSERT_TRUE (pumpUntil ([&] { return plays() && toldState (State::plays); }, "the card back under a new number"));
    EXPECT_EQ (playingDevice(), "headphones");
    EXPECT_EQ (stateText (*manager), savedBefore);
    EXPECT_EQ (server->workerMakes.load(), 0) << "no type object off the message thread";
}

TEST_F (DeviceWatch, ALookThatHangsHoldsUpNothingAndIsNeverJoinedByAnother)
{
    start (savedHeadphones);
    startWatching();
    server->setHanging (true);
    server->goDown();
    ASSERT_TRUE (pumpUntil ([&] { return server->scansWaiting.load() == 1; }, "a look to hang"));

    // The server is back but the look still hangs: the window's loop runs
    // on, no second look starts, and nothing reopens behind its back.
    const auto messageScans = server->messageThreadScans.load();
    server->comeUp();
    letLooksRun();
    EXPECT_EQ (server->workerScans.load(), 1);
    EXPECT_EQ (server->messageThreadScans.load(), messageScans);
    EXPECT_TRUE (watch->isLooking());
    EXPECT_TRUE (toldAway (true));
    EXPECT_FALSE (plays());

    server->setHanging (false);
    ASSERT_TRUE (pumpUntil ([&] { return plays() && toldAway (false); }, "the device once the look answers"));
    EXPECT_EQ (playingDevice(), "headphones");
}

TEST_F (DeviceWatch, AnOpenThatFailsAfterTheLookIsTriedAgain)
{
    start (savedHeadphones);
    const auto savedBefore = stateText (*manager);
    startWatching();
    server->goDown();
    ASSERT_TRUE (pumpUntil ([&] { return toldAway (true); }, "the absence told"));

    // Scans find the server, the first two opens do not: the device object
    // the failed open leaves behind is none, and the setup that ran must
    // still be what the next try opens.
    {
        std::lock_guard<std::mutex> l (server->lock);
        server->opensToRefuse = 2;
    }
    server->comeUp();
    ASSERT_TRUE (pumpUntil ([&] { return plays() && toldAway (false); }, "the device after two refused opens"));
    EXPECT_EQ (playingDevice(), "headphones");
    EXPECT_EQ (server->opensToRefuse, 0);
    EXPECT_EQ (stateText (*manager), savedBefore);
}

TEST_F (DeviceWatch, ADeviceTheUserClosedIsNotAway)
{
    // What the settings dialog sets as the user's choice.
    const struct
    {
        const char* why;
        const char* output;
        bool noChannel;
    } choices[] {
        { "\"<< none >>\" chosen", "", false },
        { "every output channel unticked", "headphones", true },
    };
    for (const auto& choice : choices)
    {
        SCOPED_TRACE (choice.why);
        start (savedHeadphones);
        startWatching();
        const auto scans = server->workerScans.load();

        auto setup = manager->getAudioDeviceSetup();
        setup.outputDeviceName = choice.output;
        if (choice.noChannel)
        {
            setup.outputChannels.clear();
            setup.useDefaultOutputChannels = false;
        }
        manager->setAudioDeviceSetup (setup, true);
        ASSERT_FALSE (plays());
        letLooksRun();
        EXPECT_TRUE (toldAway (false));
        EXPECT_EQ (server->workerScans.load(), scans) << "no look for a device nobody wants";

        // A device chosen again plays, and dying makes it away.
        auto headphones = manager->getAudioDeviceSetup();
        headphones.outputDeviceName = "headphones";
        headphones.outputChannels.setRange (0, 2, true);
        ASSERT_EQ (manager->setAudioDeviceSetup (headphones, true), juce::String());
        ASSERT_TRUE (plays());
        server->goDown();
        ASSERT_TRUE (pumpUntil ([&] { return toldAway (true); }, "the chosen device away"));
    }
}

//==============================================================================
TEST (FindWantedDevice, LooksWhereTheWantedDeviceCanBe)
{
    auto server = std::make_shared<FakeServer>();
    const auto make = fakeMaker (server);
    const juce::StringArray order { "Empty", "Fake" };

    const struct
    {
        const char* why;
        zorlin::WantedDevice wanted;
        bool serverUp;
        const char* found;
    } cases[] {
        { "the wanted device is listed", { "Fake", "headphones", "", false }, true, "Fake" },
        { "a name the server does not have", { "Fake", "monitors", "", false }, true, "" },
        { "no name: any device of the type", { "Fake", "", "", false }, true, "Fake" },
        { "the server is down", { "Fake", "headphones", "", false }, false, "" },
        { "another type's device will do at a start", { "Empty", "hw:0", "", true }, true, "Fake" },
        { "but not for a device that ran", { "Empty", "hw:0", "", false }, true, "" },
        { "no type wanted: the first with a device", { "", "", "", true }, true, "Fake" },
        { "nothing anywhere", { "", "", "", true }, false, "" },
        // A type this build cannot scan is left to the reopen to try.
        { "a type that cannot be made here", { "CoreAudio", "Built-in Output", "", false }, false, "CoreAudio" },
    };
    for (const auto& c : cases)
    {
        {
            std::lock_guard<std::mutex> l (server->lock);
            server->up = c.serverUp;
        }
        EXPECT_EQ (zorlin::findWantedDevice (c.wanted, order, make), juce::String (c.found)) << c.why;
    }
}
//==============================================================================
void hearAlsaError (const char*, int, const char*, int, const char*, ...) {}

// What a look off the message thread may do to alsa-lib: nothing. JUCE's ALSA
// type object sets alsa-lib's error handler as it is made and frees its
// global configuration as it is dropped, for the whole process, while the
// app's ALSA MIDI inputs and its device manager's own ALSA type live on.
TEST (SystemDeviceLook, ALookOffTheMessageThreadLeavesAlsaAlone)
{
    ASSERT_EQ (zorlin::makeSystemDeviceType ("Nothing"), nullptr);
    EXPECT_EQ (zorlin::systemDeviceFingerprint ("JACK"), juce::String()) << "JACK is scanned by the look itself";
   #if JUCE_LINUX
    EXPECT_TRUE (zorlin::systemDeviceFingerprint ("ALSA").startsWith ("ALSA")) << "ALSA is only fingerprinted";
   #endif

    // No JACK server the other checks run is reached.
    const auto serverBefore = juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {});
    const auto hadServer = std::getenv ("JACK_DEFAULT_SERVER") != nullptr;
    ::setenv ("JACK_DEFAULT_SERVER", ("tidewell-nobody-" + juce::String (juce::Time::currentTimeMillis())).toRawUTF8(), 1);

    const snd_lib_error_handler_t ours = &hearAlsaError;
    snd_lib_error_set_handler (ours);
    ASSERT_EQ (snd_config_update(), 0) << "alsa-lib reads its configuration";
    auto* const configBefore = snd_config;
    ASSERT_NE (configBefore, nullptr);

    const struct
    {
        const char* why;
        zorlin::WantedDevice wanted;
    } looks[] {
        { "for a JACK device that ran", { "JACK", "system", "", false } },
        { "for any device, ALSA first", { "JACK", "", "", true } },
        { "for an ALSA device that ran", { "ALSA", "default", "", false } },
    };
    for (const auto& look : looks)
    {
        std::atomic<bool> done { false };
        std::thread worker ([&]
        {
            zorlin::findWantedDevice (look.wanted, { "ALSA", "JACK" }, zorlin::makeSystemDeviceType,
                                      zorlin::systemDeviceFingerprint, {});
            done = true;
        });
        const auto ended = pumpUntil ([&] { return done.load(); }, "the look to end");
        worker.join();
        ASSERT_TRUE (ended) << look.why;
        EXPECT_EQ (snd_lib_error, ours) << look.why << ": alsa-lib's error handler was changed";
        EXPECT_EQ (snd_config, configBefore) << look.why << ": alsa-lib's configuration was freed";
    }

    snd_lib_error_set_handler (nullptr);
    if (hadServer)
        ::setenv ("JACK_DEFAULT_SERVER", serverBefore.toRawUTF8(), 1);
    else
        ::unsetenv ("JACK_DEFAULT_SERVER");
}
} // namespace
