#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Model and voicing choices for the macro oscillator ("atl") when a REPATCH
// re-voices it. Pure functions of their arguments and the generator they are
// handed: they read and write no parameter, the caller writes the results.
namespace zorlin::atlasPatching
{

// The musical job of a voice. Each role has a fixed list of models that suit
// it (candidates()).
enum Role : int
{
    anyModel,
    bass,
    pad,
    lead,
    lowPercussion,
    percussion,
    texture
};

inline constexpr int numRoles = 7;

// The role's models in their fixed order; an unknown role gets anyModel's.
const std::vector<int>& candidates (Role role);

// Plucked, Bell, Metal Drum, Kick, Cymbal and Snare sound only when the
// trigger input receives pulses.
bool isStruck (int model) noexcept;

// What suits a model: its two knobs (0..10), the depths of their CV inputs,
// and the attack and decay (seconds) of the envelope shaping the voice.
struct VoiceSettings
{
    float timbre = 0.0f;
    float colour = 0.0f;
    float timbreCv = 0.0f;
    float colourCv = 0.0f;
    float attack = 0.0f;
    float decay = 0.0f;
};

// A model for the role other than `current`; without trigger pulses never a
// struck one. Exactly one draw.
int choose (juce::Random& random, int current, Role role, bool triggered);

// The settings of a model. `tuned` puts the FM models' colour (their
// frequency ratio) on one of four consonant ratios with no colour CV. Two
// draws always, then the model group's own: none, one (FM, plus a nextInt
// when tuned) or two.
VoiceSettings voice (juce::Random& random, int model, bool tuned);

} // namespace zorlin::atlasPatching
