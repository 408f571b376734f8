// The five surface textures of the finishes. Everything here is faint: it
// lies over the plate's gradient and under every control.

#include "panels/PanelBase.h"

#include "editor/Palette.h"

#include <cmath>

namespace zorlin
{

namespace
{
    void hexagonMesh (juce::Graphics& g, int w, int h)
    {
        constexpr float radius = 15.0f;
        constexpr float halfWidth = 12.990381f; // radius * sin 60
        constexpr float pitch = 25.98f;
        constexpr float rowPitch = 22.5f;

        const juce::PathStrokeType dark (1.6f), light (0.7f);
        for (int r = -1; (float) r * rowPitch < (float) h + radius; ++r)
        {
            const auto cy = (float) r * rowPitch;
            for (auto cx = (r & 1) == 0 ? -pitch : -pitch * 0.5f; cx < (float) w + pitch; cx += pitch)
            {
                juce::Path hexagon;
                hexagon.startNewSubPath (cx + halfWidth, cy + 7.5f);
                hexagon.lineTo (cx, cy + radius);
                hexagon.lineTo (cx - halfWidth, cy + 7.5f);
                hexagon.lineTo (cx - halfWidth, cy - 7.5f);
                hexagon.lineTo (cx, cy - radius);
                hexagon.lineTo (cx + halfWidth, cy - 7.5f);
                hexagon.closeSubPath();
                g.setColour (juce::Colours::black.withAlpha (0.13f));
                g.strokePath (hexagon, dark);
                g.setColour (juce::Colours::white.withAlpha (0.07f));
                g.strokePath (hexagon, light);
            }
        }
    }

    void hueStripes (juce::Graphics& g, int w, int h)
    {
        const auto stripe = 0.03f * (float) w + 1.0f;
        for (int k = 0; k < 50; ++k)
        {
            const auto t = (float) k * 0.02f;
            const auto hue = std::fmod (t * 0.55f + 0.52f, 1.0f);
            g.setColour (juce::Colour::fromHSV (hue, 0.55f, 1.0f, 0.1f));
            g.fillRect (t * (float) w, 0.0f, stripe, (float) h);
        }
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.drawLine (0.14f * (float) w, 0.0f, 0.34f * (float) w, (float) h, 2.4f);
    }

    void circuitMarks (juce::Graphics& g, int w, int h)
    {
        if (h - 18 <= 26 || w - 14 <= 16)
            return;

        // A fixed seed: every panel of one size shows the same marks.
        juce::Random random (0xbeef11);
        g.setColour (colours::accent.withAlpha (0.14f));
        for (int y = 26; y < h - 18; y += 34)
        {
            for (int x = 16; x < w - 14; x += 22)
            {
                if (random.nextFloat() > 0.55f)
                    continue;
                const auto fx = (float) x;
                const auto fy = (float) y;
                switch (random.nextInt (4))
                {
                    case 0: g.drawLine (fx, fy, fx + 9.0f, fy, 1.4f); break;
                    case 1: g.drawLine (fx + 4.0f, fy - 6.0f, fx + 4.0f, fy + 6.0f, 1.4f); break;
                    case 2: g.drawEllipse (fx, fy - 5.0f, 10.0f, 10.0f, 1.2f); break;
                    default:
                        g.drawLine (fx, fy + 5.0f, fx + 5.0f, fy - 5.0f, 1.3f);
                        g.drawLine (fx + 5.0f, fy - 5.0f, fx + 10.0f, fy + 5.0f, 1.3f);
                        break;
                }
            }
        }
    }

    void accentGrid (juce::Graphics& g, int w, int h)
    {
        const auto accent = colours::accent;
        if (h - 20 > 58)
        {
            for (int y = 58; y < h - 20; y += 96)
            {
                g.setColour (accent.withAlpha (0.1f));
                g.fillRect (4.0f, (float) y - 1.5f, (float) (w - 8), 4.0f);
                g.setColour (accent.withAlpha (0.55f));
                g.fillRect (4.0f, (float) y, (float) (w - 8), 1.0f);
            }
        }
        if (w - 20 > 40)
        {
            for (int x = 40; x < w - 20; x += 120)
            {
                g.setColour (accent.withAlpha (0.07f));
                g.fillRect ((float) x - 1.5f, 4.0f, 4.0f, (float) (h - 8));
                g.setColour (accent.withAlpha (0.3f));
                g.fillRect ((float) x, 4.0f, 1.0f, (float) (h - 8));
            }
        }
    }

    void fineLines (juce::Graphics& g, int w, int h)
    {
        const auto top = 2.0f;
        const auto bottom = (float) (h - 2);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        for (int x = 6; x < w; x += 2)
            g.drawVerticalLine (x, top, bottom);
        g.setColour (juce::Colours::black.withAlpha (0.05f));
        for (int x = 7; x < w; x += 4)
            g.drawVerticalLine (x, top, bottom);
    }
} // namespace

void PanelBase::drawSurface (juce::Graphics& g, int w, int h) const
{
    switch (gSurface)
    {
        case 1:  hexagonMesh (g, w, h); break;
        case 2:  hueStripes (g, w, h); break;
        case 3:  circuitMarks (g, w, h); break;
        case 4:  accentGrid (g, w, h); break;
        default: fineLines (g, w, h); break;
    }
}

} // namespace zorlin
