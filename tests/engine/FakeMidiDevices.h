#pragma once

// A stand-in for the machine's MIDI devices: devices can be plugged, unplugged
// and refused, an open input can be fed as its device thread would, and every
// open, start, stop, send and close is logged in order.

#include "engine/MidiDevices.h"
#include "tests/support/Deadlines.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

namespace fake
{

class FakeMidiDevices : public zorlin::MidiDevices
{
public:
    struct Sent
    {
        juce::String device;
        std::vector<uint8_t> bytes;
    };

    void plugInput (const juce::String& id)   { std::lock_guard<std::mutex> l (lock); inputIds.insert (id); vanishing.erase (id); }
    void plugOutput (const juce::String& id)  { std::lock_guard<std::mutex> l (lock); outputIds.insert (id); vanishing.erase (id); }
    void unplugInput (const juce::String& id) { std::lock_guard<std::mutex> l (lock); inputIds.erase (id); }
    void unplugOutput (const juce::String& id) { std::lock_guard<std::mutex> l (lock); outputIds.erase (id); }

    // The device opens but is gone from the list at once, as if unplugged
    // between opening and the first device check. Plugging it in again
    // makes it stay.
    void vanishWhenOpened (const juce::String& id) { std::lock_guard<std::mutex> l (lock); vanishing.insert (id); }

    // While held, listing the devices blocks, so a test can stop the worker
    // at the very start of its first pass (the device check).
    void holdListing()
    {
        std::lock_guard<std::mutex> l (lock);
        held = true;
        listingBlocked = false;
    }

    bool waitUntilListingBlocked (int timeoutMs = deadlines::eventMs)
    {
        std::unique_lock<std::mutex> l (lock);
        return changed.wait_for (l, std::chrono::milliseconds (timeoutMs), [this] { return listingBlocked; });
    }

    void releaseListing()
    {
        {
            std::lock_guard<std::mutex> l (lock);
            held = false;
        }
        changed.notify_all();
    }

    // Feeds one message to the open, started input as its device thread
    // would. False when no started input took it.
    bool deliver (const juce::MidiMessage& message)
    {
        std::lock_guard<std::mutex> l (lock);
        if (liveInput == nullptr || ! liveInput->started)
            return false;
        liveInput->callback.handleIncomingMidiMessage (nullptr, message);
        return true;
    }

    std::vector<Sent> sent() const
    {
        std::lock_guard<std::mutex> l (lock);
        return sentLog;
    }

    size_t sentCount() const
    {
        std::lock_guard<std::mutex> l (lock);
        return sentLog.size();
    }

    std::vector<juce::String> events() const
    {
        std::lock_guard<std::mutex> l (lock);
        return eventLog;
    }

    //==============================================================================
    juce::Array<juce::MidiDeviceInfo> inputs() override { return list (inputIds); }
    juce::Array<juce::MidiDeviceInfo> outputs() override { return list (outputIds); }

    std::unique_ptr<zorlin::MidiInputPort> openInput (const juce::String& id, juce::MidiInputCallback& callback) override
    {
        std::lock_guard<std::mutex> l (lock);
        if (inputIds.count (id) == 0)
            return {};
        if (vanishing.count (id) != 0)
            inputIds.erase (id);
        eventLog.push_back ("open in " + id);
        auto port = std::make_unique<Input> (*this, id, callback);
        liveInput = port.get();
        return port;
    }

    std::unique_ptr<zorlin::MidiOutputPort> openOutput (const juce::String& id) override
    {
        std::lock_guard<std::mutex> l (lock);
        if (outputIds.count (id) == 0)
            return {};
        if (vanishing.count (id) != 0)
            outputIds.erase (id);
        eventLog.push_back ("open out " + id);
        return std::make_unique<Output> (*this, id);
    }

private:
    struct Input : zorlin::MidiInputPort
    {
        Input (FakeMidiDevices& o, juce::String i, juce::MidiInputCallback& c) : owner (o), id (std::move (i)), callback (c) {}
        ~Input() override
        {
            std::lock_guard<std::mutex> l (owner.lock);
            owner.eventLog.push_back ("close in " + id);
            if (owner.liveInput == this)
                owner.liveInput = nullptr;
        }
        void start() override { std::lock_guard<std::mutex> l (owner.lock); started = true; owner.eventLog.push_back ("start " + id); }
        void stop() override  { std::lock_guard<std::mutex> l (owner.lock); started = false; owner.eventLog.push_back ("stop " + id); }

        FakeMidiDevices& owner;
        juce::String id;
        juce::MidiInputCallback& callback;
        bool started = false;
    };

    struct Output : zorlin::MidiOutputPort
    {
        Output (FakeMidiDevices& o, juce::String i) : owner (o), id (std::move (i)) {}
        ~Output() override
        {
            std::lock_guard<std::mutex> l (owner.lock);
            owner.eventLog.push_back ("close out " + id);
        }
        void sendNow (const juce::MidiMessage& m) override
        {
            std::lock_guard<std::mutex> l (owner.lock);
            const auto* p = m.getRawData();
            owner.sentLog.push_back ({ id, std::vector<uint8_t> (p, p + m.getRawDataSize()) });
            owner.eventLog.push_back ("send " + id);
        }

        FakeMidiDevices& owner;
        juce::String id;
    };

    juce::Array<juce::MidiDeviceInfo> list (const std::set<juce::String>& ids)
    {
        std::unique_lock<std::mutex> l (lock);
        if (held)
        {
            listingBlocked = true;
            changed.notify_all();
            changed.wait (l, [this] { return ! held; });
        }

        juce::Array<juce::MidiDeviceInfo> result;
        for (const auto& id : ids)
            result.add (juce::MidiDeviceInfo ("Fake " + id, id));
        return result;
    }

    mutable std::mutex lock;
    std::condition_variable changed;
    std::set<juce::String> inputIds, outputIds, vanishing;
    bool held = false;
    bool listingBlocked = false;
    Input* liveInput = nullptr;
    std::vector<Sent> sentLog;
    std::vector<juce::String> eventLog;
};

// Polls a condition until it holds or the time runs out. The default is wide:
// a wait ends as soon as its condition holds.
template <typename Condition>
bool waitFor (Condition&& condition, int timeoutMs = deadlines::eventMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return condition();
        juce::Thread::sleep (1);
    }
    return true;
}

} // namespace fake
