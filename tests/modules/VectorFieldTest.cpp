#include "modules/VectorField.h"
#include "tests/support/Harness.h"

#include <gtest/gtest.h>

using testing_support::ModuleRig;
using zorlin::VectorField;

namespace
{
struct RouterRig
{
    ModuleRig<VectorField> rig;

    explicit RouterRig (int block = 480) : rig (48000.0, block, "rtrA") {}

    void source (int n, const char* suffix, float v) { rig.set ("rtrA" + juce::String (n) + "." + suffix, v); }

    // Constant voltages per input port (unlisted ports 0).
    std::vector<std::vector<float>> hold (int samples, std::map<int, float> volts)
    {
        return rig.render (samples, [&] (int port, int) {
            auto it = volts.find (port);
            return it == volts.end() ? 0.0f : it->second;
        });
    }

    const VectorField& router() const { return *rig.module; }
    float x (int n) const { return router().xs[(size_t) n - 1].load(); }
    float y (int n) const { return router().ys[(size_t) n - 1].load(); }
};

struct Corners { float fl, fr, rl, rr; };

Corners last (const std::vector<std::vector<float>>& out)
{
    return { out[VectorField::FrontL].back(), out[VectorField::FrontR].back(),
             out[VectorField::RearL].back(), out[VectorField::RearR].back() };
}
} // namespace

// With the default knobs the sources sit a quarter turn apart at radius 0.7:
// right, front, left, behind. Each one is heard loudest on the two outputs of
// its side.
TEST (VectorFieldTest, DefaultPositions)
{
    struct Case { int n; float x, y; const char* why; };
    const Case cases[] {
        { 1, 0.7f, 0.0f, "source 1 right of centre" },
        { 2, 0.0f, 0.7f, "source 2 in front" },
        { 3, -0.7f, 0.0f, "source 3 left" },
        { 4, 0.0f, -0.7f, "source 4 behind" },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        RouterRig r;
        const auto out = r.hold (480, { { VectorField::In1 + c.n - 1, 1.0f } });
        EXPECT_NEAR (r.x (c.n), c.x, 1e-5f);
        EXPECT_NEAR (r.y (c.n), c.y, 1e-5f);

        const auto g = last (out);
        // Left/right balance follows x, front/rear balance follows y.
        const float rightMinusLeft = (g.fr + g.rr) - (g.fl + g.rl);
        const float frontMinusRear = (g.fl + g.fr) - (g.rl + g.rr);
        EXPECT_GT (rightMinusLeft * c.x, 0.0f - 1e-6f);
        EXPECT_GT (frontMinusRear * c.y, 0.0f - 1e-6f);
        if (c.x == 0.0f) EXPECT_NEAR (rightMinusLeft, 0.0f, 1e-5f);
        if (c.y == 0.0f) EXPECT_NEAR (frontMinusRear, 0.0f, 1e-5f);
        EXPECT_GT (std::max ({ g.fl, g.fr, g.rl, g.rr }), 0.4f);
    }
}

// At the centre a source feeds all four corners at half its level; on a
// corner that corner takes almost all of it, the neighbours a little and the
// opposite corner least, and the gains stay finite.
TEST (VectorFieldTest, GainsAtTheCentreAndOnACorner)
{
    {
        RouterRig r;
        r.source (1, "radius", 0.0f);
        r.source (1, "level", 10.0f);
        const auto g = last (r.hold (480, { { VectorField::In1, 2.0f } }));
        for (float v : { g.fl, g.fr, g.rl, g.rr })
            EXPECT_NEAR (v, 1.0f, 1e-5f);
    }

    struct Case { float xcv, ycv; Corners expect; const char* why; };
    const Case cases[] {
        { 0.0f, 10.0f, { 0.07987f, 0.99273f, 0.04161f, 0.07987f }, "front right" },
        { 0.0f, -10.0f, { 0.04161f, 0.07987f, 0.07987f, 0.99273f }, "rear right" },
        { -20.0f, 10.0f, { 0.99273f, 0.07987f, 0.07987f, 0.04161f }, "front left" },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        RouterRig r;
        r.source (1, "radius", 10.0f); // x = 1 at angle 0
        r.source (1, "level", 10.0f);
        const auto g = last (r.hold (480, { { VectorField::In1, 1.0f }, { VectorField::XCv1, c.xcv }, { VectorField::YCv1, c.ycv } }));
        EXPECT_NEAR (g.fl, c.expect.fl, 1e-4f);
        EXPECT_NEAR (g.fr, c.expect.fr, 1e-4f);
        EXPECT_NEAR (g.rl, c.expect.rl, 1e-4f);
        EXPECT_NEAR (g.rr, c.expect.rr, 1e-4f);
    }
}

// Rate 1 Hz turns a source once a second counter-clockwise (right, then
// front); Reverse turns it the other way. Positions are read both from the
// published values and from the balance of the outputs.
TEST (VectorFieldTest, OrbitDirection)
{
    struct Case { bool reverse; int samples; float x, y; const char* why; };
    const Case cases[] {
        { false, 12000, 0.0f, 0.7f, "a quarter second: right to front" },
        { false, 24000, -0.7f, 0.0f, "half a second: left" },
        { true, 12000, 0.0f, -0.7f, "reversed: right to rear" },
        { false, 48000, 0.7f, 0.0f, "a whole turn: back to the right" },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        RouterRig r;
        r.source (1, "rate", 1.0f);
        r.source (1, "dir", c.reverse ? 1.0f : 0.0f);
        const auto out = r.hold (c.samples, { { VectorField::In1, 1.0f } });
        // The phase is a float accumulator: a turn may be off by a few
        // thousandths of a turn.
        EXPECT_NEAR (r.x (1), c.x, 5e-3f);
        EXPECT_NEAR (r.y (1), c.y, 5e-3f);
        const auto g = last (out);
        const float frontMinusRear = (g.fl + g.fr) - (g.rl + g.rr);
        if (c.y > 0.0f) EXPECT_GT (frontMinusRear, 0.1f);
        if (c.y < 0.0f) EXPECT_LT (frontMinusRear, -0.1f);
        if (c.y == 0.0f) EXPECT_NEAR (frontMinusRear, 0.0f, 0.02f);
    }

    // Halfway through the first quarter the source is between right and
    // front: x and y both positive and equal.
    RouterRig r;
    r.source (1, "rate", 1.0f);
    r.hold (6000, {});
    EXPECT_NEAR (r.x (1), 0.7f * 0.70711f, 2e-3f);
    EXPECT_NEAR (r.y (1), 0.7f * 0.70711f, 2e-3f);
}

// Wherever a source goes (orbiting, pushed by CVs, into the corners), the
// summed power of the four outputs equals the source's power.
TEST (VectorFieldTest, TotalPowerIsConstantAsSourcesMove)
{
    RouterRig r;
    r.source (1, "rate", 3.0f);
    r.source (1, "radius", 10.0f);
    r.source (1, "level", 10.0f);
    const auto out = r.rig.render (48000, [] (int port, int i) {
        if (port == VectorField::In1) return 2.0f;
        if (port == VectorField::XCv1) return 15.0f * (float) std::sin (2.0 * M_PI * 0.7 * i / 48000.0);
        if (port == VectorField::YCv1) return 6.0f * (float) std::cos (2.0 * M_PI * 1.3 * i / 48000.0);
        return 0.0f;
    });

    double worst = 0.0, spread = 0.0;
    float minFl = 10.0f, maxFl = 0.0f;
    for (size_t i = 0; i < out[0].size(); ++i)
    {
        double p = 0.0;
        for (auto& o : out)
            p += (double) o[i] * o[i];
        worst = std::max (worst, std::abs (p - 4.0));
        minFl = std::min (minFl, out[VectorField::FrontL][i]);
        maxFl = std::max (maxFl, out[VectorField::FrontL][i]);
    }
    spread = maxFl - minFl;
    EXPECT_LT (worst, 1e-4);
    EXPECT_GT (spread, 1.5) << "the source really moved across the field";
}

// The x and y CVs add 0.1 per volt to the position, and the sum is held at
// the edges of the field.
TEST (VectorFieldTest, PositionCvsAndTheirClamp)
{
    struct Case { int n; float xcv, ycv; float x, y; const char* why; };
    const Case cases[] {
        { 1, 10.0f, 0.0f, 1.0f, 0.0f, "+10 V pushes past the right edge and is held there" },
        { 1, -3.0f, 0.0f, 0.4f, 0.0f, "-3 V moves 0.3 left" },
        { 2, 0.0f, 10.0f, 0.0f, 1.0f, "+10 V on y holds at the front edge" },
        { 3, -5.0f, -40.0f, -1.0f, -1.0f, "both held: the rear-left corner" },
        { 4, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f, -0.7f,
          "non-finite CVs count as 0" },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.why);
        RouterRig r;
        const auto out = r.hold (480, { { VectorField::In1 + c.n - 1, 1.0f },
                                        { VectorField::XCv1 + c.n - 1, c.xcv },
                                        { VectorField::YCv1 + c.n - 1, c.ycv } });
        EXPECT_NEAR (r.x (c.n), c.x, 1e-5f);
        EXPECT_NEAR (r.y (c.n), c.y, 1e-5f);
        for (auto& o : out)
            EXPECT_TRUE (testing_support::allFinite (o));
    }
}

// Unpatched: exact zeros and zero levels while the positions still orbit.
// Levels show a quarter of each source's peak. Zero-length blocks zero the
// published values and leave outputs and orbits alone. A broken audio sample
// is silence.
TEST (VectorFieldTest, SilenceLevelsEmptyBlocksAndBadAudio)
{
    RouterRig r;
    r.source (2, "rate", 2.0f);
    auto out = r.rig.render (4800);
    for (auto& o : out)
        EXPECT_EQ (testing_support::peak (o), 0.0f);
    for (auto& l : r.router().levels)
        EXPECT_EQ (l.load(), 0.0f);
    const float orbitY = r.y (2);
    EXPECT_LT (orbitY, 0.69f) << "source 2 moved away from the front";

    out = r.hold (480, { { VectorField::In3, 2.0f } });
    EXPECT_NEAR (r.router().levels[2].load(), 0.25f * 2.0f * 0.7f, 1e-6f);
    EXPECT_EQ (r.router().levels[0].load(), 0.0f);

    const float before = r.rig.module->outputs[VectorField::FrontL].buffer[0];
    const float yBefore = r.y (2);
    r.rig.module->process (0);
    for (int n = 1; n <= 4; ++n)
    {
        EXPECT_EQ (r.router().levels[(size_t) n - 1].load(), 0.0f);
        EXPECT_EQ (r.x (n), 0.0f);
        EXPECT_EQ (r.y (n), 0.0f);
    }
    EXPECT_EQ (r.rig.module->outputs[VectorField::FrontL].buffer[0], before);

    // The orbit resumes where it stood: one more sample moves it by one step.
    r.hold (1, {});
    EXPECT_NEAR (r.y (2), yBefore, 0.002f);

    RouterRig bad;
    const auto broken = bad.rig.render (960, [] (int port, int i) {
        if (port == VectorField::In1 && i == 10) return std::numeric_limits<float>::quiet_NaN();
        if (port == VectorField::In2 && i == 20) return std::numeric_limits<float>::infinity();
        return port <= VectorField::In4 ? 1.0f : 0.0f;
    });
    for (auto& o : broken)
        EXPECT_TRUE (testing_support::allFinite (o));
    EXPECT_LE (bad.router().levels[0].load(), 0.25f * 0.7f + 1e-6f);
}
