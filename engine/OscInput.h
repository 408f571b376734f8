#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace zorlin
{

// A UDP port that hands every datagram it receives, raw, to a handler on its
// own thread. The connections parse the bytes themselves so that the bundle
// limits bound the work done per packet (a general OSC parser would first
// build the whole nested packet, whatever its depth).
class OscInput : private juce::Thread
{
public:
    using Handler = std::function<void (const uint8_t* data, size_t size)>;

    OscInput();
    ~OscInput() override;

    OscInput (const OscInput&) = delete;
    OscInput& operator= (const OscInput&) = delete;

    // Binds the port on every interface and starts the receive thread. Fails
    // when the port is taken, also by a socket that allows address reuse, so
    // two programs never share (and split) one port's packets.
    bool open (int port, Handler handler);

    // Stops and joins the receive thread, then releases the port.
    void close();

    bool isOpen() const noexcept { return socket != nullptr; }

private:
    void run() override;

    std::unique_ptr<juce::DatagramSocket> socket;
    juce::HeapBlock<uint8_t> buffer;
    Handler handler;
};

} // namespace zorlin
