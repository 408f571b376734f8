#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The one palette every painter reads. Only the finish code below writes it,
// always on the message thread; the audio thread never looks at it.
namespace zorlin
{
namespace colours
{
    extern juce::Colour panel;       // box backgrounds, midway between panelHi and panelLo
    extern juce::Colour panelHi;
    extern juce::Colour panelLo;
    extern juce::Colour panelEdge;
    extern juce::Colour cabinet;     // behind the rack, the fixed chrome and the drawer tiles
    extern juce::Colour text;
    extern juce::Colour textDim;
    extern juce::Colour boxLine;
    extern juce::Colour accent;
    extern juce::Colour headerLight;
    extern juce::Colour knobBlue;
    extern juce::Colour jackOrange;
    extern juce::Colour capRed;
    extern juce::Colour capBlue;
    extern juce::Colour capCream;
    extern juce::Colour capBlack;
    // Indexed by a cable's colour slot 0..5.
    extern std::array<juce::Colour, 6> cables;

    // A notice about the machine rather than the patch (the audio device
    // gone) looks the same on every finish, so it never passes for a panel.
    inline const juce::Colour machineNotice { 0xffe8a33c };
    inline const juce::Colour machineNoticeText { 0xff20160a };
} // namespace colours

extern int gThemeIndex;    // current finish 0..16
extern int gCableWay;      // current cable scheme 0..6
extern float gGloss;       // knob gloss strength of the finish
extern int gSurface;       // panel surface style 0..4 of the finish
extern int gThemeGen;      // grows with every finish change; cached surfaces compare it
extern float gAuroraPhase; // 0..1, the Aurora finish's slow hue sweep

// One panel finish: its colours as 0xAARRGGBB, its knob gloss and surface style.
struct ThemeDef
{
    const char* name;
    juce::uint32 panelHi, panelLo, panelEdge, cabinet, text, textDim, boxLine, accent,
                 headerLight, knobBlue, jackOrange, capBlue;
    std::array<juce::uint32, 6> cables;
    float gloss;
    int surface;
};

// One cable colour scheme; row 0 ("Match the finish") has no colours of its own.
struct CableWayDef
{
    const char* name;
    std::array<juce::uint32, 6> cables;
};

inline constexpr int numThemes = 17;
inline constexpr int numCableWays = 7;
inline constexpr int auroraTheme = 5;
// What a state without "theme" or "cableway" opens with: Blueprint, Signal Core.
inline constexpr int defaultFinish = 4;
inline constexpr int defaultCableWay = 5;

// The finishes and the cable schemes; the row index is the stored "theme" or
// "cableway" value.
const std::array<ThemeDef, numThemes>& themeDefs();
const std::array<CableWayDef, numCableWays>& cableWays();

// Makes finish i (clamped to 0..16) current, keeping the current cable scheme.
void applyTheme (int finish);

// Makes scheme i (clamped to 0..6) current. Scheme 0 shows the current
// finish's own cable colours.
void applyCableWay (int scheme);

// One tick of the Aurora sweep (30 per second while finish 5 is current):
// knob, accent, jack and box-line hues drift around a 24 s cycle.
void auroraStep();

} // namespace zorlin
