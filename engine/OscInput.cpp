#include "engine/OscInput.h"

namespace zorlin
{

namespace
{
// Larger than any IPv4 UDP payload, so no datagram is ever cut short.
constexpr int bufferSize = 65536;
} // namespace

OscInput::OscInput() : juce::Thread ("Tidewell OSC receive") {}

OscInput::~OscInput() { close(); }

bool OscInput::open (int port, Handler newHandler)
{
    close();

    auto s = std::make_unique<juce::DatagramSocket> (false);
    s->setEnablePortReuse (false);
    if (! s->bindToPort (port))
        return false;

    socket = std::move (s);
    handler = std::move (newHandler);
    if (buffer == nullptr)
        buffer.malloc ((size_t) bufferSize);

    if (! startThread())
    {
        socket.reset();
        return false;
    }
    return true;
}

void OscInput::close()
{
    if (socket == nullptr)
        return;

    // Cooperative stop: the shutdown wakes the thread from its wait on the
    // socket, and the wait's own timeout bounds the delay if it does not.
    signalThreadShouldExit();
    socket->shutdown();
    waitForThreadToExit (-1);
    socket.reset();
    handler = nullptr;
}

//==============================================================================
// Receive thread.
void OscInput::run()
{
    while (! threadShouldExit())
    {
        const int ready = socket->waitUntilReady (true, 100);
        if (threadShouldExit())
            break;

        if (ready < 0)
        {
            // A pending socket error is cleared by the readiness check itself;
            // back off briefly rather than spin.
            wait (10);
            continue;
        }
        if (ready == 0)
            continue;

        const int n = socket->read (buffer.getData(), bufferSize, false);
        if (n > 0)
            handler (buffer.getData(), (size_t) n);
    }
}

} // namespace zorlin
