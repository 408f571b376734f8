// The audio device goes away and comes back: a device manager of JUCE's own
// on a fake sound server whose devices close from a thread of the server's
// when it dies, as JACK's do. The watch must say why there is no sound, look
// for the device only off the message thread and never pile up looks, open
// it again once it is back, and leave the saved device setup as it was. The
// server comes in two kinds: one whose type object scans anew each time, as
// JUCE's JACK type does, and which a look scans itself; and one whose type
// object scans once, as JUCE's ALSA type does (only a new one sees devices
// that came since), and which lists its devices by a fingerprint, as ALSA's
// kernel does: it is looked at without making a type object off the message
// thread, and only when that fingerprint moves.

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
    // Scans on the message thread still to find nothing: a server that
    // answers a look and is gone for a moment by the rescan.
    int messageScansToMiss = 0;
    // Type objects still to fail to make on the message thread.
    int makesToRefuse = 0;
    // Type objects made so far: each one's number tells it from a later one
    // made at the same address.
    std::atomic<int> typesMade { 0 };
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
        const auto missed = onMessageThread() && messageScansToMiss > 0;
        if (missed)
            --messageScansToMiss;
        names = missed ? juce::StringArray() : outputs();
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
    FakeType (std::shared_ptr<FakeServer> s, bool once)
        : juce::AudioIODeviceType ("Fake"), server (std::move (s)), scansOnce (once), number (++server->typesMade)
    {
        if (! onMessageThread())
            ++server->workerMakes;
    }

    // Anew each time, as JUCE's JACK type; or once, as JUCE's ALSA type:
    // what came later only a new object sees.
    void scanForDevices() override
    {
        if (hasScanned && scansOnce)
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

public:
    const bool scansOnce;
    // Which object of the type this is, in the order they were made.
    const int number;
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
    FakeManager (std::shared_ptr<FakeServer> s, bool once) : server (std::move (s)), scansOnce (once) {}

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        types.add (new EmptyType());
        types.add (new FakeType (server, scansOnce));
    }

    // The fake server's type object the manager holds now, or null.
    FakeType* fakeType()
    {
        for (auto* type : getAvailableDeviceTypes())
            if (auto* fake = dynamic_cast<FakeType*> (type))
                return fake;
        return nullptr;
    }

private:
    std::shared_ptr<FakeServer> server;
    const bool scansOnce;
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

zorlin::DeviceTypeMaker fakeMaker (std::shared_ptr<FakeServer> server, bool scansOnce)
{
    return [server, scansOnce] (const juce::String& name) -> std::unique_ptr<juce::AudioIODeviceType>
    {
        if (name == "Fake" && onMessageThread())
        {
            std::lock_guard<std::mutex> l (server->lock);
            if (server->makesToRefuse > 0)
            {
                --server->makesToRefuse;
                return nullptr;
            }
        }
        if (name == "Fake")
            return std::make_unique<FakeType> (server, scansOnce);
        if (name == "Empty")
            return std::make_unique<EmptyType>();
        return nullptr;
    };
}

// The setup the user chose earlier and the holder saved: the headphones,
// which are not the default device, so a reopen that picks the default is
// caught.
const char* const savedHeadphones = R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="headphones" audioInputDeviceName="" audioDeviceRate="48000.0"/>)";
// A device saved earlier that the server never has (a USB interface left at
// home): a start takes the type's default device instead.
const char* const savedMonitors = R"(<DEVICESETUP deviceType="Fake" audioOutputDeviceName="monitors" audioInputDeviceName="" audioDeviceRate="48000.0"/>)";

juce::String stateText (const juce::AudioDeviceManager& manager)
{
    const auto xml = manager.createStateXml();
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : "none";
}

using State = zorlin::AudioDeviceState;

// The two kinds of sound system: one whose type object scans anew and which
// a look scans on its worker with a type object of its own (JACK's kind),
// one whose type object scans once and which a look may only fingerprint
// there (ALSA's).
struct Kind
{
    const char* name;
    bool fingerprinted;
};

const Kind scanned { "scanned by the look", false };
const Kind fingerprinted { "fingerprinted by the look", true };
const Kind kinds[] { scanned, fingerprinted };

struct DeviceWatch : ::testing::Test
{
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::unique_ptr<FakeManager> manager;
    std::vector<State> told;
    Kind kind = scanned;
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
        manager = std::make_unique<FakeManager> (server, kind.fingerprinted);
        const auto xml = saved != nullptr ? juce::parseXML (saved) : nullptr;
        manager->initialise (0, 2, xml.get(), true);
    }

    void startWatching()
    {
        const auto fingerprint = kind.fingerprinted ? kernelFingerprint (server) : noFingerprint();
        watch = std::make_unique<zorlin::AudioDeviceWatch> (*manager, 0, 2, [this] (State state) { told.push_back (state); },
                                                            zorlin::AudioDeviceWatch::Options { retryMs,
                                                                                               fakeMaker (server, kind.fingerprinted),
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
    // The device a start opens, and the one a look after a start wants.
    const char* device;
    const char* wanted;
};

const Setup setups[] {
    // The user's own choice, saved.
    { "saved headphones", savedHeadphones, "headphones", "headphones" },
    // Nothing saved (a first start): the default device.
    { "default device", nullptr, "speakers", "" },
    // A saved device that is not there: the default device of its type.
    { "saved device away for good", savedMonitors, "speakers", "monitors" },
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

TEST_F (DeviceWatch, AStartWithoutADeviceOpensOneWhenItComes)
{
    // The manager's own type objects scanned before the device came. It
    // comes after the watch began, or while the app was still starting:
    // after that scan, before the watch took its first look.
    const struct
    {
        const char* name;
        bool beforeTheWatch;
    } arrivals[] {
        { "comes later", false },
        { "comes while the app starts", true },
    };
    for (const auto& k : kinds)
    {
        for (const auto& setup : setups)
        {
            for (const auto& arrival : arrivals)
            {
                SCOPED_TRACE (std::string (k.name) + ", " + setup.name + ", " + arrival.name);
                kind = k;
                start (setup.saved, false);
                ASSERT_EQ (manager->getCurrentAudioDevice(), nullptr);
                const auto savedBefore = stateText (*manager);
                const auto makesBefore = server->workerMakes.load();
                if (arrival.beforeTheWatch)
                    server->comeUp();

                startWatching();
                EXPECT_TRUE (toldState (State::noDevice)) << "no device from the start, none went away";
                const auto wanted = watch->wanted();
                EXPECT_TRUE (wanted.orAnyDevice) << "like a start, any device will do";
                EXPECT_EQ (wanted.output, setup.wanted);
                if (! arrival.beforeTheWatch)
                {
                    // The first look after such a start may take a list
                    // anew, for what came during the start; then nothing
                    // is scanned while nothing changes.
                    const auto scansBefore = server->messageThreadScans.load();
                    letLooksRun();
                    EXPECT_FALSE (plays());
                    const auto scans = server->messageThreadScans.load();
                    EXPECT_LE (scans - scansBefore, 1) << "lists made again while nothing came";
                    letLooksRun();
                    EXPECT_EQ (server->messageThreadScans.load(), scans) << "a list made again while nothing changed";
                    EXPECT_TRUE (toldState (State::noDevice));
                    server->comeUp();
                }

                ASSERT_TRUE (pumpUntil ([&] { return plays() && toldState (State::plays); }, "the device that came to play"));
                EXPECT_EQ (playingDevice(), setup.device) << "the device a start with the server up opens";
                EXPECT_EQ (stateText (*manager), savedBefore) << "the saved setup is the one the start had";
                if (kind.fingerprinted)
                    EXPECT_EQ (server->workerMakes.load(), makesBefore) << "no type object off the message thread";
            }
        }
    }
}

TEST_F (DeviceWatch, OnlyATypeThatScansOnceIsReplacedAndNeverLeftOut)
{
    // A look finds the device the manager's list lacks, and the rescan that
    // follows does not see it at first. A type that scans anew keeps its
    // object (a device it made may call back into it) and sees the device
    // at the next look; one that scans once is replaced by a fresh object,
    // and while none can be made the old one stays.
    const struct
    {
        const char* why;
        Kind kind;
        int scansToMiss;
        int makesToRefuse;
        bool replaced;
    } cases[] {
        { "a type that scans anew, whose scan misses the device once", scanned, 1, 0, false },
        { "a type that scans once, whose fresh object cannot be made at first", fingerprinted, 0, 1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        kind = c.kind;
        start (savedHeadphones, false);
        ASSERT_NE (manager->fakeType(), nullptr);
        const auto original = manager->fakeType()->number;
        {
            std::lock_guard<std::mutex> l (server->lock);
            server->messageScansToMiss = c.scansToMiss;
            server->makesToRefuse = c.makesToRefuse;
        }
        server->comeUp();
        startWatching();

        bool alwaysHeld = true;
        bool keptItsObject = true;
        ASSERT_TRUE (pumpUntil ([&]
        {
            const auto* type = manager->fakeType();
            alwaysHeld = alwaysHeld && type != nullptr;
            keptItsObject = keptItsObject && type != nullptr && type->number == original;
            return plays() && toldState (State::plays);
        }, "the device to play"));
        EXPECT_EQ (playingDevice(), "headphones");
        EXPECT_TRUE (alwaysHeld) << "the manager was left without the type";
        EXPECT_EQ (keptItsObject, ! c.replaced) << "the manager's type object was " << (c.replaced ? "kept" : "replaced");
        std::lock_guard<std::mutex> l (server->lock);
        EXPECT_EQ (server->messageScansToMiss, 0) << "the rescan that missed the device";
        EXPECT_EQ (server->makesToRefuse, 0) << "the make that failed";
    }
}

TEST_F (DeviceWatch, ACardBackUnderANewNumberPlaysAndNothingIsScannedWhileNothingChanges)
{
    kind = fingerprinted;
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
    const auto make = fakeMaker (server, false);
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
        { "but at a start the type's default device will do", { "Fake", "monitors", "", true }, true, "Fake" },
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
    // 1 when this is the process's first read of it, 0 when it was read before.
    ASSERT_GE (snd_config_update(), 0) << "alsa-lib reads its configuration";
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

// JUCE's ALSA type object sets alsa-lib's error handler to a quiet one as it
// is made and clears it as it is dropped. The watch replaces the manager's
// ALSA type (here at the first look after a start without a device): the
// handler must still be the quiet one after, or alsa-lib prints to the log.
TEST (SystemDeviceLook, AReplacedAlsaTypeLeavesAlsaQuiet)
{
   #if ! JUCE_LINUX
    GTEST_SKIP() << "ALSA is Linux's";
   #else
    struct AlsaManager : juce::AudioDeviceManager
    {
        void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
        {
            types.add (zorlin::makeSystemDeviceType ("ALSA").release());
        }
    };
    AlsaManager manager;
    manager.initialise (0, 2, nullptr, true);
    if (manager.getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "this machine has a sound card: a device plays, and no look runs";
    auto* const original = manager.getAvailableDeviceTypes().getFirst();
    ASSERT_NE (original, nullptr);
    const auto quiet = snd_lib_error;
    ASSERT_NE (quiet, nullptr) << "JUCE's ALSA type sets a handler of its own";

    const zorlin::DeviceFingerprint fingerprint = [] (const juce::String& name)
    { return name == "ALSA" ? juce::String ("ALSA, as it stays") : juce::String(); };
    zorlin::AudioDeviceWatch watch (manager, 0, 2, [] (zorlin::AudioDeviceState) {},
                                    { retryMs, zorlin::makeSystemDeviceType, fingerprint });
    ASSERT_TRUE (pumpUntil ([&] { return manager.getAvailableDeviceTypes().getFirst() != original; },
                            "the manager's ALSA type to be replaced"));
    EXPECT_EQ (snd_lib_error, quiet) << "alsa-lib's error handler after the replacement";
   #endif
}
} // namespace
