#include "generator/AtlasPatching.h"

#include "modules/Riraz.h"

#include <array>

namespace zorlin::atlasPatching
{

namespace
{
    std::vector<int> allModels()
    {
        std::vector<int> models;
        for (int m = 0; m < Riraz::numModels; ++m)
            models.push_back (m);
        return models;
    }

    const std::array<std::vector<int>, numRoles>& roleTable()
    {
        static const std::array<std::vector<int>, numRoles> table {{
            allModels(),
            { 0, 1, 2, 5, 6, 9, 10, 12, 24, 25 },
            { 9, 10, 11, 12, 14, 24, 29, 30, 31, 38, 39, 40 },
            { 1, 2, 3, 4, 7, 8, 21, 22, 23, 25, 26, 28, 32, 37, 39 },
            { 6, 12, 15, 24, 28, 34 },
            { 15, 16, 32, 33, 35, 36, 41, 42, 43, 45 },
            { 13, 15, 16, 21, 22, 23, 24, 27, 29, 30, 31, 32, 33, 37, 41, 42, 43, 44, 45, 46 },
        }};
        return table;
    }

    bool within (int model, int lo, int hi) noexcept { return model >= lo && model <= hi; }
} // namespace

const std::vector<int>& candidates (Role role)
{
    const auto& table = roleTable();
    return table[(size_t) (role >= 0 && role < numRoles ? role : anyModel)];
}

bool isStruck (int model) noexcept
{
    return model == 28 || within (model, 32, 36);
}

int choose (juce::Random& random, int current, Role role, bool triggered)
{
    std::vector<int> list;
    for (const auto model : candidates (role))
        if (model != current && (triggered || ! isStruck (model)))
            list.push_back (model);

    // Every list keeps at least three entries after the removals.
    jassert (! list.empty());
    return list[(size_t) random.nextInt ((int) list.size())];
}

VoiceSettings voice (juce::Random& random, int model, bool tuned)
{
    // Each draw in its own statement: the order of the draws is part of the
    // seed's meaning.
    const float a = random.nextFloat();
    const float b = random.nextFloat();

    VoiceSettings s;
    s.timbre = 2.0f + 4.0f * a;
    s.colour = 2.0f + 4.0f * b;
    s.timbreCv = 0.18f;
    s.colourCv = 0.12f;
    s.attack = 0.003f;
    s.decay = 0.45f;

    // The group's knobs from two fresh draws: timbre lo + span * a, colour
    // lo + span * b.
    auto knobs = [&random, &s] (float timbreLo, float timbreSpan, float colourLo, float colourSpan)
    {
        const float ga = random.nextFloat();
        const float gb = random.nextFloat();
        s.timbre = timbreLo + timbreSpan * ga;
        s.colour = colourLo + colourSpan * gb;
    };

    if (within (model, 9, 14))            // the triple and swarm oscillators: soft, slow
    {
        knobs (0.8f, 2.2f, 2.0f, 3.0f);
        s.attack = 0.035f;
        s.decay = 0.9f;
    }
    else if (within (model, 17, 20))      // digital filters
    {
        knobs (3.5f, 3.0f, 1.0f, 2.0f);
    }
    else if (within (model, 21, 23))      // formant models speak a little slower
    {
        knobs (1.5f, 5.5f, 2.5f, 3.5f);
        s.attack = 0.025f;
        s.decay = 0.7f;
    }
    else if (within (model, 25, 27))      // FM: a low index keeps them musical
    {
        const float ga = random.nextFloat();
        s.timbre = 0.8f + (model == 25 ? 2.7f : 1.4f) * ga;
        s.timbreCv = 0.12f;
        if (tuned)
        {
            // Colour settings whose frequency ratios are consonant, so the
            // sidebands fall on harmonics of the played note.
            static constexpr float ratios[] { 4.0625f, 5.0f, 5.5484f, 5.9375f };
            s.colour = ratios[random.nextInt (4)];
            s.colourCv = 0.0f;
        }
    }
    else if (model == 28 || model == 32)  // plucked string and bell ring on
    {
        knobs (3.5f, 3.0f, 1.0f, 3.0f);
        s.attack = 0.001f;
        s.decay = model == 28 ? 0.8f : 1.4f;
    }
    else if (within (model, 29, 31))      // bowed and blown: a breath of attack
    {
        knobs (3.0f, 3.0f, 3.0f, 3.0f);
        s.attack = 0.03f;
        s.decay = 0.9f;
    }
    else if (within (model, 33, 36))      // drums: sharp and short, cymbal longer
    {
        knobs (2.0f, 3.0f, 2.0f, 3.0f);
        s.timbreCv = 0.1f;
        s.colourCv = 0.08f;
        s.attack = 0.001f;
        s.decay = model == 35 ? 0.6f : 0.3f;
    }
    else if (within (model, 37, 40))      // wavetables and chords
    {
        knobs (1.5f, 6.0f, 2.0f, 4.0f);
        s.timbreCv = 0.12f;
        s.decay = 0.8f;
    }
    else if (within (model, 41, 46))      // noises and particles
    {
        knobs (2.0f, 3.0f, 3.0f, 3.0f);
        s.timbreCv = 0.1f;
        s.colourCv = 0.08f;
        s.decay = 0.3f;
    }

    return s;
}

} // namespace zorlin::atlasPatching
