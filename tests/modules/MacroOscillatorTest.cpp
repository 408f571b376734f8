#include "modules/braids/MacroOscillator.h"
#include "modules/braids/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using braids::MacroOscillator;

namespace
{
constexpr size_t kBlock = 24;

// The oscillator is large (its model memory); keep it off the stack.
std::unique_ptr<MacroOscillator> makeOscillator (int shape, int16_t pitch = 7680, int16_t timbre = 16384, int16_t colour = 16384)
{
    auto o = std::make_unique<MacroOscillator>();
    o->Init();
    o->set_shape (shape);
    o->set_pitch (pitch);
    o->set_parameters (timbre, colour);
    return o;
}

std::vector<int16_t> renderBlocks (MacroOscillator& o, int blocks, bool syncFirst = false)
{
    std::vector<int16_t> out;
    int16_t buffer[kBlock];
    uint8_t sync[kBlock] {};
    for (int b = 0; b < blocks; ++b)
    {
        sync[0] = syncFirst && b == 0 ? 1 : 0;
        o.Render (sync, buffer, kBlock);
        out.insert (out.end(), buffer, buffer + kBlock);
    }
    return out;
}

double rms (const std::vector<int16_t>& x, size_t from)
{
    double s = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        s += (double) x[i] * x[i];
    return std::sqrt (s / (double) (x.size() - from)) / 32768.0;
}
} // namespace

TEST (MacroOscillator, SamplesSaturateInsteadOfWrapping)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float in;
        int16_t out;
    } cases[] {
        { 0.5f, 16384 },  { -0.5f, -16384 }, { 1.0f, 32767 },  { 1.0001f, 32767 }, { 7.5f, 32767 },
        { -1.0f, -32767 }, { -1.5f, -32768 }, { -1e9f, -32768 }, { inf, 0 },       { -inf, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MacroOscillator::toSample (c.in), c.out) << c.in;
}

TEST (MacroOscillator, ExtremeControlsLeaveEveryModelWorking)
{
    // Lowest and highest pitch word with each corner of Timbre and Colour; a
    // model whose state blew up (a NaN in a filter, a runaway comb) would stay
    // silent or stuck at the rails once the controls come back.
    for (int shape = 0; shape < 24; ++shape)
    {
        SCOPED_TRACE (shape);
        auto o = makeOscillator (shape);
        for (int16_t pitch : { (int16_t) 0, (int16_t) 16383 })
            for (int16_t timbre : { (int16_t) 0, (int16_t) 32767 })
                for (int16_t colour : { (int16_t) 0, (int16_t) 32767 })
                {
                    o->set_pitch (pitch);
                    o->set_parameters (timbre, colour);
                    renderBlocks (*o, 200);
                }

        o->set_pitch (7680);
        o->set_parameters (16384, 16384);
        const auto y = renderBlocks (*o, 400);
        const double level = rms (y, 200 * kBlock);
        EXPECT_GT (level, 0.05);
        EXPECT_LT (level, 0.95);
    }
}

TEST (MacroOscillator, SyncRestartBringsOscillatorsIntoStep)
{
    // Two oscillators 37 samples apart are synced at the same sample; from
    // then on they play the same wave (the restart's own smoothing aside, one
    // sample). These are the models whose whole state is their phases.
    for (int shape : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 21 })
    {
        SCOPED_TRACE (shape);
        auto early = makeOscillator (shape, 7000, 12000, 20000);
        auto late = makeOscillator (shape, 7000, 12000, 20000);
        int16_t skip[37];
        early->Render (nullptr, skip, 37);
        renderBlocks (*early, 10);
        renderBlocks (*late, 10);

        const auto a = renderBlocks (*early, 20, true);
        const auto b = renderBlocks (*late, 20, true);
        int worst = 0;
        for (size_t i = 2; i < a.size(); ++i)
            worst = std::max (worst, std::abs (a[i] - b[i]));
        EXPECT_LE (worst, 2);

        // Without the sync they were far apart.
        auto early2 = makeOscillator (shape, 7000, 12000, 20000);
        auto late2 = makeOscillator (shape, 7000, 12000, 20000);
        early2->Render (nullptr, skip, 37);
        const auto c = renderBlocks (*early2, 30);
        const auto d = renderBlocks (*late2, 30);
        int apart = 0;
        for (size_t i = 240; i < c.size(); ++i)
            apart = std::max (apart, std::abs (c[i] - d[i]));
        EXPECT_GT (apart, 1000);
    }
}

TEST (MacroOscillator, ModelSwitchStartsFromACleanState)
{
    // A comb full of ringing history, a detour through another model and back:
    // the comb starts exactly like a fresh one.
    auto used = makeOscillator (15, 6000, 30000, 32000);
    renderBlocks (*used, 300);
    used->set_shape (17);
    renderBlocks (*used, 1);
    used->set_shape (15);
    const auto again = renderBlocks (*used, 100);

    auto fresh = makeOscillator (15, 6000, 30000, 32000);
    EXPECT_EQ (again, renderBlocks (*fresh, 100));
}

TEST (MacroOscillator, RandomSourceIsPerThreadStateThatModelsConsume)
{
    // "Saw Swarm" places and moves its voices with the random source: the
    // same state gives the same swarm, another state another swarm, and every
    // render moves the state on.
    auto swarm = [] (uint32_t seed) {
        stmlib::Random::rng_state_ = seed;
        auto o = makeOscillator (14, 7680, 26000, 16384);
        return renderBlocks (*o, 200);
    };
    const auto a = swarm (0x19790521u);
    const uint32_t after = stmlib::Random::rng_state_;
    EXPECT_NE (after, 0x19790521u);
    EXPECT_EQ (swarm (0x19790521u), a);
    EXPECT_EQ (stmlib::Random::rng_state_, after);
    EXPECT_NE (swarm (0x12345678u), a);

    // The word is the thread's own: another thread starts from its own value
    // and what it draws leaves this thread's state alone.
    stmlib::Random::rng_state_ = 77u;
    uint32_t seenThere = 0;
    std::thread other ([&] {
        seenThere = stmlib::Random::rng_state_;
        for (int i = 0; i < 10; ++i)
            stmlib::Random::GetWord();
    });
    other.join();
    EXPECT_NE (seenThere, 77u);
    EXPECT_EQ (stmlib::Random::rng_state_, 77u);
}
