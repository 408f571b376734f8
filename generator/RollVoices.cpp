/*
 * Builds the signal wiring for a roll's voices. It lists the oscillator and noise voices,
 * reshuffles them on a REPATCH and gives drum roles to some when the roll is rhythmic. It then
 * runs one chain per wired voice through pitch, gate or filter, ladder and effect stages, adds
 * random modulation, and routes the chain ends to the outputs and effect sends. All steps share
 * state through the Roll, and wireVoices fixes their order: sends read voiceEnds, which the chains
 * fill. Every step also draws from r.rng, so reordering calls or adding a draw shifts every later
 * random choice.
 */
#include "generator/GenerationSettings.h"
#include "generator/Roll.h"

#include <cmath>

namespace zorlin::roll
{
namespace
{
    namespace keys = generation::keys;

    // Port indices on the midi module: its pitch output and its trigger output.
    constexpr int midiPitch = 0, midiPulse = 1;

    // Beyond this the stacked modulation has long filled every modulation
    // input: a stored amount past it only costs time.
    constexpr double stackCeiling = 10.0;

    // The module type is read from the prefix of its key, for example "osc" or "env".
    bool keyStarts (const Roll& r, int module, const char* prefix)
    {
        return r.keyOf (module).startsWith (prefix);
    }

    // Round halves away from zero, in range for an int.
    int roundCount (double x)
    {
        // The clamp keeps the cast defined for huge values; 2.5 becomes 3 and -2.5 becomes -3.
        return (int) juce::jlimit (-1.0e6, 1.0e6, std::round (x));
    }

    // Each voice is listed as module, output and two inputs. The -1 entries on noise voices mark a
    // missing pitch or mod input, which every chain step tests with >= 0 and skips.
    void listVoices (Roll& r)
    {
        // Types are listed in this fixed order, so "osc" voices come first; index 0 gets special
        // handling in the chains and in the destinations.
        for (const auto* type : { "osc", "tws", "atl", "pdx" })
            for (const int g : r.placedModules (type))
                r.voices.push_back ({ g, 0, 0, 1 });

        // A noise voice joins a rhythm only where envelopes and gates are left
        // for it.
        const auto count = (int) r.voices.size();
        // Example: three oscillator voices, one env and one lpg give 3 < 4 on both checks, so a
        // noise voice joins. Its output 0 or 1 comes from a coin flip.
        if (r.rhythmic && r.isPlaced ("sou") && count >= 2
            && count < 4 * r.placedCount ("env") && count < 4 * r.placedCount ("lpg"))
            r.voices.push_back ({ r.instanceIndex ("sou", 0), r.rng.nextBool() ? 0 : 1, -1, -1 });

        // Pink noise: the one voice of a rack without oscillators.
        if (r.voices.empty() && r.isPlaced ("sou"))
            r.voices.push_back ({ r.instanceIndex ("sou", 0), 1, -1, -1 });
    }

    // Runs only on a REPATCH, before drums are assigned, so drum roles follow the shuffled order.
    void reshuffleVoices (Roll& r)
    {
        // The voices trade places, so other oscillators lead; in Explore any
        // oscillator, a lone one too, may turn to its pure sine.
        shuffle (r.voices, r.rng);
        // Short-circuit order matters: the coin is drawn only for "osc" voices in Explore, so the
        // other voices spend no draw.
        for (auto& v : r.voices)
            if (keyStarts (r, v.module, "osc") && r.direction == 0 && r.rng.nextBool())
                v.output = 1;
    }

    // Leaves drumFor[k] as the drum for voice k, or null when voice k stays tonal.
    void assignDrums (Roll& r)
    {
        // The vector is sized before the early return, so later lookups by voice index stay in
        // range even without rhythm.
        r.drumFor.assign (r.voices.size(), nullptr);
        if (! r.rhythmic)
            return;

        // Both tables are indexed by the roll's chosen kit and scene, with no bounds check here.
        const auto& kit = music::rhythmKits[(size_t) r.rhythmKit];
        const auto& scene = music::rhythmScenes[(size_t) r.rhythmScene];
        for (int k = 0; k < (int) r.voices.size(); ++k)
        {
            auto& v = r.voices[(size_t) k];
            const bool noise = keyStarts (r, v.module, "sou");

            // With melody in the mix only a few voices turn percussive: the
            // third when the sequencers are few, else the fifth and later.
            if (r.melodic && ! noise && (r.pitchSources.size() <= 5 ? k != 2 : k < 4))
                continue;

            // The drum slot: in melodic rolls voices 0 to 3 use slot 1 and later ones count from
            // 0, so k=2 gives 1 and k=6 gives 2. Pure rhythm uses k itself.
            const int m = r.melodic ? (k < 4 ? 1 : k - 4) : k;
            const music::DrumVoice* drum = nullptr;
            // Noise always takes drumVoices[8], melodic voices take a kit entry cycling through 6,
            // and pure rhythm takes a scene entry cycling through 3.
            if (noise)
                drum = &music::drumVoices[8];
            else if (r.melodic)
                drum = &music::drumVoices[(size_t) kit.voices[(size_t) (m % 6)]];
            else
                drum = &scene.voices[(size_t) (m % 3)];
            r.drumFor[(size_t) k] = drum;

            // An oscillator takes the drum's output, and noise takes output 0 under kits 4 and 6.
            // Other voice types keep their output.
            if (keyStarts (r, v.module, "osc"))
                v.output = drum->output;
            else if (noise)
                v.output = (r.rhythmKit == 4 || r.rhythmKit == 6) ? 0 : 1;
        }
    }

    // The voice chains, one per wired voice, in `voices` order.
    struct Chains
    {
        // Builds one chain per call to chain(i); the counters below persist across calls, so each
        // voice takes the next free channel.
        Roll& r;
        // Chances compared against nextFloat. At density 0.5 they are 0.6, 0.55, 0.475 and 0.525;
        // a value above 1 always passes.
        double tMidi, tMod, tFilter, tFilterMod;
        // Counters that rotate channels across the gate, envelope, filter and ladder banks. They
        // are never reset within one wiring.
        int seqCounter = 0, gateCounter = 0, lpgCounter = 0, envCounter = 0, filterCounter = 0, ladderCounter = 0;
        // Set by the first untriggered REPATCH envelope or by a self-cycling one. It then lets
        // later untriggered envelopes in this wiring take the midi-triggered shape when midi is
        // placed.
        bool freeRunning = false;

        explicit Chains (Roll& roll)
            : r (roll),
              tMidi (0.5 * roll.density + 0.35),
              tMod (0.8 * roll.density + 0.15),
              tFilter (0.1 + 0.75 * roll.density),
              tFilterMod (0.75 * roll.density + 0.15)
        {
        }

        // Each caller checks that modulationSources is not empty first, so nextInt is never given
        // 0.
        Jack modulationSource() { return r.modulationSources[(size_t) r.rng.nextInt ((int) r.modulationSources.size())]; }

        void pitch (int i, const Voice& v)
        {
            const auto* drum = r.drumFor[(size_t) i];
            const bool explore = r.direction == 0;

            // A drum is pitched only if it is a pitched drum in a melodic roll. Without a drum, a
            // melodic or rhythmic roll decides, and otherwise a REPATCH rolls melodicChance.
            bool eligible;
            if (drum != nullptr)
                eligible = r.melodic && drum->pitched;
            else if (r.melodic || r.rhythmic)
                eligible = r.melodic;
            else
                eligible = ! r.repatch || r.melodicChance > r.rng.nextFloat();

            // Drums of a pure rhythm take their pitch from the kit alone.
            if (drum != nullptr && r.direction == 2)
                return;

            // In Explore a counter hands sequencers only to the voices that take one. Elsewhere
            // voice i uses source i, which matches the gate that envelope() picks beside it.
            bool sequenced = false;
            if (v.pitchInput >= 0 && eligible && ! r.pitchSources.empty())
            {
                const int k = explore ? seqCounter++ : i;
                r.connect (r.pitchSources[(size_t) k % r.pitchSources.size()], { v.module, v.pitchInput });
                sequenced = true;
            }

            // An unsequenced Explore voice gets a random modulator on its pitch, except the first
            // voice of a REPATCH.
            if (explore && v.pitchInput >= 0 && ! sequenced && ! r.modulationSources.empty()
                && ! (r.repatch && i == 0))
                r.connect (modulationSource(), { v.module, v.pitchInput });
        }

        // The midi pitch goes in with chance tMidi, while a keyboard, when placed, always feeds
        // the pitch input.
        void explorePitchAndModulation (const Voice& v)
        {
            if (v.pitchInput >= 0 && r.isPlaced ("midi") && tMidi > r.rng.nextFloat())
                r.connect ({ r.instanceIndex ("midi", 0), midiPitch }, { v.module, v.pitchInput });

            if (v.pitchInput >= 0 && r.isPlaced ("kbd"))
                r.connect ({ r.instanceIndex ("kbd", 0), 0 }, { v.module, v.pitchInput });

            // The modulator is drawn only after the tMod check passes, so a failed check spends
            // one draw instead of two.
            if (v.modInput >= 0 && ! r.modulationSources.empty() && tMod > r.rng.nextFloat())
            {
                const auto s = modulationSource();
                // An oscillator takes envelopes on its mod index, anything
                // else on its symmetry.
                const int port = keyStarts (r, v.module, "osc") ? (keyStarts (r, s.module, "env") ? 4 : 2) : v.modInput;
                r.connect (s, { v.module, port });

                // Dense non-REPATCH patches stack a second source on the voice's own mod input.
                if (r.density > 0.8f && ! r.repatch && r.modulationSources.size() >= 2)
                    r.connect (modulationSource(), { v.module, v.modInput });
            }
        }

        // Mode 0 or 1 with attack up to 0.25 s when gates exist, mode 1 with attack up to 0.4 s
        // under midi, else mode 2 with attack 0.2 to 2.5 s.
        void shapeEnvelope (const juce::String& e, bool firstCase)
        {
            if (firstCase)
                freeRunning = true;

            if (! r.gateSources.empty())
            {
                // The fast draw happens only outside Explore. Then 25% of envelopes get mode 1
                // with attack 0.001 to 0.002 s.
                const bool fast = r.direction != 0 && r.rng.nextFloat() >= 0.75f;
                r.setParam (e + ".mode", fast ? 1.0f : 0.0f);
                r.setParam (e + ".attack", r.rng.nextFloat() * (fast ? 0.001f : 0.249f) + 0.001f);
            }
            else if ((r.hasSequencer || freeRunning) && r.isPlaced ("midi"))
            {
                r.setParam (e + ".mode", 1.0f);
                r.setParam (e + ".attack", 0.399f * r.rng.nextFloat() + 0.001f);
            }
            else
            {
                // Nothing to trigger it: the envelope cycles by itself.
                r.setParam (e + ".mode", 2.0f);
                r.setParam (e + ".attack", 2.3f * r.rng.nextFloat() + 0.2f);
                freeRunning = true;
            }
        }

        // Claims the next envelope channel, wires it to gate input channel+4, triggers it and
        // shapes it.
        void envelope (int i, int gate, int channel)
        {
            const int count = r.placedCount ("env");
            const int m = juce::jmax (1, count);
            // Envelopes are used module by module, then channel by channel: with two modules,
            // counts 0, 1 and 2 give env0, env1 and env0 on the second channel in envChannelOrder.
            const int env = r.instanceIndex ("env", envCounter % m);
            const int e = r.envChannelOrder[(size_t) ((envCounter / m) % 4)];
            const auto key = r.keyOf (env) + juce::String (e + 1);
            // Recorded so ladder() can tell whether the latest envelope belongs to its voice.
            r.envChannels.push_back ({ i, key, env, e });
            r.connect ({ env, e }, { gate, channel + 4 });

            // A first-case envelope gets no trigger, yet the draw is spent so later choices match
            // the triggered case.
            const bool firstCase = r.direction == 0 && r.repatch && i == 0;
            if (firstCase)
            {
                // A REPATCH leaves its first Explore voice untriggered; the
                // draw a trigger choice would make is still made.
                r.rng.nextFloat();
            }
            else if (! r.gateSources.empty())
            {
                Jack trigger;
                if (r.direction != 0 && ! r.pitchSources.empty())
                {
                    // The gate beside the pitch the voice plays.
                    trigger = r.pitchSources[(size_t) i % r.pitchSources.size()];
                    // The gate port sits one above the pitch port of the same source.
                    ++trigger.port;
                }
                else
                {
                    // Without sequencer pairing, gate sources are handed out round robin.
                    trigger = r.gateSources[(size_t) gateCounter++ % r.gateSources.size()];
                }
                r.connect (trigger, { env, e });
            }
            else if (r.isPlaced ("midi"))
            {
                r.connect ({ r.instanceIndex ("midi", 0), midiPulse }, { env, e });
            }

            // The firstCase flag makes freeRunning stick for every later envelope in this wiring.
            shapeEnvelope (key, firstCase);
            // The decay falls in 0.08 to 2.2 s.
            r.setParam (key + ".decay", 2.12f * r.rng.nextFloat() + 0.08f);
            ++envCounter;
        }

        // The filter channel the next filtered voice takes: the filters in
        // turn, then their next inputs.
        Jack nextFilterChannel() const
        {
            // The jmax guards the modulo when no filter is placed. Two filters give counts 0 and 1
            // on the first input in filterInputOrder, then 2 and 3 on the second.
            const int n = juce::jmax (1, r.placedCount ("flt"));
            return { r.instanceIndex ("flt", filterCounter % n), r.filterInputOrder[(size_t) ((filterCounter / n) % 3)] };
        }

        void filterStage (Jack& cur)
        {
            const auto channel = nextFilterChannel();
            r.connect (cur, channel);
            ++filterCounter;
            cur = channel; // output n answers input n
        }

        // Each filter offers three inputs.
        bool filterLeft() const { return r.isPlaced ("flt") && filterCounter < 3 * r.placedCount ("flt"); }

        // A low-pass gate is preferred while any of its four channels per module is free, and a
        // filter takes over only when gates run out.
        void gateOrFilter (int i, Jack& cur)
        {
            if (r.isPlaced ("lpg") && lpgCounter < 4 * r.placedCount ("lpg"))
            {
                const int n = juce::jmax (1, r.placedCount ("lpg"));
                const int gate = r.instanceIndex ("lpg", lpgCounter % n);
                const int c = r.lpgChannelOrder[(size_t) ((lpgCounter / n) % 4)];
                const auto key = r.keyOf (gate) + juce::String (c + 1);
                r.connect (cur, { gate, c });
                r.lpgChannels.push_back ({ i, key, gate, c });

                // With an envelope left, the gate sits at level 0 and the envelope opens it.
                // Otherwise it is held open at level 5 to 8 in mode 1.
                if (r.isPlaced ("env") && envCounter < 4 * r.placedCount ("env"))
                {
                    envelope (i, gate, c);
                    r.setParam (key + ".mode", (float) r.rng.nextInt (3));
                    r.setParam (key + ".level", 0.0f); // the envelope opens it
                }
                else
                {
                    r.setParam (key + ".mode", 1.0f);
                    r.setParam (key + ".level", 3.0f * r.rng.nextFloat() + 5.0f);
                }
                ++lpgCounter;
                cur = { gate, c };
            }
            else if (filterLeft())
            {
                filterStage (cur);
            }
        }

        // Runs in Explore only. Since tFilter is tested after filterLeft(), no draw is spent when
        // no filter input is free.
        void extraFilter (Jack& cur)
        {
            if (! filterLeft() || ! (tFilter > r.rng.nextFloat()))
                return;

            const auto channel = nextFilterChannel();
            r.connect (cur, channel);
            // The modulation goes to the port three above the chosen input.
            if (! r.modulationSources.empty() && tFilterMod > r.rng.nextFloat())
                r.connect (modulationSource(), { channel.module, channel.port + 3 });
            ++filterCounter;
            cur = channel;
        }

        // Each "cas" module has two sections: modules are used first, then the second section (f =
        // 1).
        void ladder (int i, Jack& cur)
        {
            const int count = r.placedCount ("cas");
            if (count == 0 || ladderCounter >= 2 * count)
                return;

            const int cas = r.instanceIndex ("cas", ladderCounter % count);
            const int f = ladderCounter / count;
            const auto key = r.keyOf (cas) + juce::String (f + 1);
            r.connect (cur, { cas, f });

            // Presets are written only outside Explore and not on a REPATCH. Voice 0 stays in mode
            // 0 at 2800 Hz; mode 2, for example, gives 350 Hz with resonance 1 to 3.
            if (r.direction != 0 && ! r.repatch)
            {
                const int mode = i == 0 ? 0 : r.rng.nextInt (4);
                r.setParam (key + ".mode", (float) mode);
                static constexpr float cutoffs[] { 0.0f, 1400.0f, 350.0f, 1800.0f };
                r.setParam (key + ".cutoff", mode == 0 ? (i == 0 ? 2800.0f : 4800.0f) : cutoffs[mode]);
                r.setParam (key + ".resonance", mode == 3 ? 0.0f : 2.0f * r.rng.nextFloat() + 1.0f);
                r.setParam (key + ".drive", 1.2f * r.rng.nextFloat() + 0.3f);
            }

            // Only when this voice has just claimed an envelope does that envelope also drive
            // section input f+2.
            if (! r.envChannels.empty() && r.envChannels.back().voice == i)
            {
                const auto& env = r.envChannels.back();
                r.connect ({ env.module, env.channel }, { cas, f + 2 });
                if (! r.repatch)
                    r.setParam (key + ".cv", 0.12f);
            }
            ++ladderCounter;
            cur = { cas, f };
        }

        void chain (int i)
        {
            // The stages below run in a fixed order (pitch, gate or filter, extra filter, ladder,
            // spc, shf), and each one moves cur to its output.
            const auto v = r.voices[(size_t) i];
            const bool explore = r.direction == 0;
            Jack cur { v.module, v.output };

            pitch (i, v);

            // In pure rhythm the pitch source also drives the mod input.
            if (r.direction == 2 && v.modInput >= 0 && ! r.pitchSources.empty())
                r.connect (r.pitchSources[(size_t) i % r.pitchSources.size()], { v.module, v.modInput });

            if (explore)
                explorePitchAndModulation (v);

            gateOrFilter (i, cur);
            // Records the point after the gate, or the bare voice output when no gate exists, so a
            // lone voice can also send its pre-effect signal.
            const Jack reference = r.isPlaced ("lpg") ? cur : Jack { v.module, v.output };

            if (explore)
                extraFilter (cur);
            ladder (i, cur);

            // Only the first Explore voice goes through the "spc" bank. Noise output 1 feeds its
            // second input, and it normally outputs on port 2, or on a random port on a REPATCH.
            if (explore && i == 0 && r.isPlaced ("spc"))
            {
                const int bank = r.instanceIndex ("spc", 0);
                r.connect (cur, { bank, 0 });
                if (r.isPlaced ("sou"))
                    r.connect ({ r.instanceIndex ("sou", 0), 1 }, { bank, 1 });
                cur = { bank, r.repatch ? r.rng.nextInt (outputCount (bank)) : 2 };
            }

            // The shifter applies only when the last listed voice is wired, which happens only if
            // wiredCount covers every voice.
            if (explore && r.isPlaced ("shf") && i == (int) r.voices.size() - 1)
            {
                const int shifter = r.instanceIndex ("shf", 0);
                r.connect (cur, { shifter, 0 });
                cur = { shifter, r.repatch ? r.rng.nextInt (outputCount (shifter)) : 0 };
            }

            // A single wired voice adds a second end, its reference point, unless no stage changed
            // it.
            if (r.wiredCount == 1 && reference != cur)
                r.voiceEnds.push_back (reference);
            r.voiceEnds.push_back (cur);
        }

        // Returns at least 1, so nextInt on the result is never given 0, even for a missing
        // module.
        int outputCount (int module) const
        {
            const auto* m = r.processor.graph.getModule (module);
            return m != nullptr ? juce::jmax (1, (int) m->outputs.size()) : 1;
        }
    };

    // Explore only, not on a REPATCH, and above density 0.55.
    void extraModulation (Roll& r)
    {
        if (r.repatch || r.direction != 0 || ! (r.density > 0.55f) || r.modulationSources.empty())
            return;

        // Density 0.6 gives 1.2, which rounds to 1; density 1.0 gives 6.
        const int n = roundCount ((r.density - 0.5) * 12.0);
        for (int k = 0; k < n; ++k)
        {
            const auto s = r.modulationSources[(size_t) r.rng.nextInt ((int) r.modulationSources.size())];
            // A coin picks a voice, or else a filter on ports 3 to 5, or else a gate on ports 4 to
            // 7. A voice without a mod input spends its draws and gets no cable.
            if (! r.voices.empty() && r.rng.nextBool())
            {
                const auto& v = r.voices[(size_t) r.rng.nextInt ((int) r.voices.size())];
                if (v.modInput >= 0)
                    r.connect (s, { v.module, v.modInput });
            }
            else if (r.isPlaced ("flt"))
            {
                const int filter = r.instanceIndex ("flt", r.rng.nextInt (r.placedCount ("flt")));
                r.connect (s, { filter, r.rng.nextInt (3) + 3 });
            }
            else if (r.isPlaced ("lpg"))
            {
                const int gate = r.instanceIndex ("lpg", r.rng.nextInt (r.placedCount ("lpg")));
                r.connect (s, { gate, r.rng.nextInt (4) + 4 });
            }
        }
    }

    void stackedModulation (Roll& r)
    {
        if (r.repatch || r.direction != 0)
            return;

        const auto amount = juce::jmin (generation::read (r.state, keys::randStack), stackCeiling);
        if (! (amount > 0.01) || r.modulationSources.empty() || r.voices.empty())
            return;

        // Example: an amount of 0.5 with four voices gives round(6) = 6 random cables.
        const int n = roundCount (amount * (double) r.voices.size() * 3.0);
        for (int k = 0; k < n; ++k)
        {
            const auto& v = r.voices[(size_t) r.rng.nextInt ((int) r.voices.size())];
            if (v.modInput >= 0)
                r.connect (r.modulationSources[(size_t) r.rng.nextInt ((int) r.modulationSources.size())],
                           { v.module, v.modInput });
        }
    }

    // Four layouts, tried in order: a rhythm goes straight to out, then a router, then a mixer,
    // then a plain stereo pair.
    void chooseDestinations (Roll& r)
    {
        const int out = r.processor.outIndex;

        if (r.rhythmic)
        {
            // In rhythm layouts output 2 is both a main and a send destination.
            r.mainDestinations = { { out, 0 }, { out, 1 }, { out, 2 } };
            r.sendDestinations = { { out, 2 }, { out, 3 } };
        }
        else if (r.isPlaced ("rtr"))
        {
            const int router = r.instanceIndex ("rtr", 0);
            r.mainDestinations = { { router, 0 }, { router, 1 } };
            r.sendDestinations = { { router, 2 }, { router, 3 } };
            // The router's four outputs map one to one onto out's four inputs.
            for (int n = 0; n < 4; ++n)
                r.connect ({ router, n }, { out, n });
            // Front pair wide, rear pair narrower: the room has a depth.
            r.setParam ("out.pan1", -0.7f);
            r.setParam ("out.pan2", 0.7f);
            r.setParam ("out.pan3", -0.35f);
            r.setParam ("out.pan4", 0.35f);
        }
        else if (r.isPlaced ("mix"))
        {
            const int mixer = r.instanceIndex ("mix", 0);
            r.mainDestinations = { { mixer, 0 }, { mixer, 1 }, { mixer, 2 }, { mixer, 3 } };
            r.sendDestinations = { { mixer, 4 }, { mixer, 5 } };
            r.connect ({ mixer, 0 }, { out, 0 });
            r.connect ({ mixer, 1 }, { out, 1 });
            r.setParam ("out.pan1", -0.8f);
            r.setParam ("out.pan2", 0.8f);
            const auto key = r.keyOf (mixer);
            // All six mixer channels are set to level 6 with a random pan between -0.8 and 0.8.
            for (int n = 1; n <= 6; ++n)
            {
                r.setParam (key + juce::String (n) + ".level", 6.0f);
                r.setParam (key + juce::String (n) + ".pan", 1.6f * r.rng.nextFloat() - 0.8f);
            }
        }
        else
        {
            r.mainDestinations = { { out, 0 }, { out, 1 } };
            r.sendDestinations = { { out, 2 }, { out, 3 } };
            r.setParam ("out.pan1", -0.25f);
            r.setParam ("out.pan2", 0.25f);
        }

        // Only the main destinations are shuffled; the sends keep their order.
        if (r.repatch)
            shuffle (r.mainDestinations, r.rng);
    }

    void connectEnds (Roll& r)
    {
        const auto voiceCount = r.voices.size();
        const auto& main = r.mainDestinations;
        for (size_t k = 0; k < r.voiceEnds.size(); ++k)
        {
            // Round robin by default: two destinations and five ends give 0, 1, 0, 1, 0.
            size_t d = k % main.size();
            if (r.rhythmic && k < voiceCount)
            {
                // Each drum lane has its own place in the stereo field.
                const auto* drum = r.drumFor[k];
                // A drum follows its lane. A rhythmic voice without a drum goes to 0 if it is
                // voice 0, else to 1.
                d = drum != nullptr ? (size_t) drum->lane % main.size() : (k == 0 ? 0 : 1);
            }
            r.connect (r.voiceEnds[k], main[d]);
        }
    }

    void connectSends (Roll& r)
    {
        const int c = (int) r.voiceEnds.size();
        if (c == 0)
            return;

        const int voiceCount = (int) r.voices.size();
        // Lane -1 marks a voice without a drum, so it never passes the lane tests below.
        const auto drumLane = [&r] (int k) { return r.drumFor[(size_t) k] != nullptr ? r.drumFor[(size_t) k]->lane : -1; };

        int a = 0;
        // In pure rhythm, end a is found by lane; if no end sits on a lane above 0, no sends are
        // wired.
        if (r.direction == 2)
        {
            // The send takes the middle lane, else any lane but the lowest:
            // a kick in the echoes muddies the whole rhythm.
            a = -1;
            const int n = juce::jmin (voiceCount, c);
            for (int k = 0; k < n && a < 0; ++k)
                if (drumLane (k) == 1)
                    a = k;
            for (int k = 0; k < n && a < 0; ++k)
                if (drumLane (k) > 0)
                    a = k;
            if (a < 0)
                return;
        }
        else if (r.direction != 0)
        {
            a = c >= 2 ? 1 : 0;
        }

        // End b defaults to the second end in Explore, or to the third elsewhere, falling back to
        // a.
        int b = a;
        if (r.direction == 0)
            b = c >= 2 ? 1 : a;
        else
            b = c >= 3 ? 2 : a;

        // A melodic roll instead sends the first tonal end after voice 0 that is not a. For
        // example, with a = 1, b becomes 2 if voice 2 has no drum.
        if (r.melodic && c >= 2)
            for (int k = 0; k + 1 < c && k + 1 < voiceCount; ++k)
                if (k + 1 != a && r.drumFor[(size_t) k + 1] == nullptr)
                {
                    b = k + 1;
                    break;
                }

        const auto endA = r.voiceEnds[(size_t) a];
        const auto endB = r.voiceEnds[(size_t) b];
        // Every placed effect of the type gets the same two ends on inputs 0 and 1, and its two
        // outputs go to both send destinations.
        const auto send = [&r, endA, endB] (const char* type)
        {
            for (const int fx : r.placedModules (type))
            {
                r.connect (endA, { fx, 0 });
                r.connect (endB, { fx, 1 });
                r.connect ({ fx, 0 }, r.sendDestinations[0]);
                r.connect ({ fx, 1 }, r.sendDestinations[1]);
            }
        };
        if (r.delayAllowed)
            send ("dly");
        if (r.reverbAllowed)
            send ("rev");
    }
} // namespace

void wireVoices (Roll& r)
{
    // Set first, since envelope shaping reads it during the chains.
    r.hasSequencer = r.isPlaced ("seq") || r.isPlaced ("rot") || r.isPlaced ("pen");

    listVoices (r);
    if (r.repatch)
        reshuffleVoices (r);
    assignDrums (r);

    const auto count = (int) r.voices.size();
    // Every voice is wired outside Explore or on a full REPATCH. Otherwise density 0.5 with four
    // voices gives round(2.5) = 3.
    if (r.direction != 0 || (r.repatch && (r.rpAllOsc || r.rpAllModules)))
        r.wiredCount = count;
    else
        r.wiredCount = juce::jmax (1, roundCount ((0.75 * r.density + 0.25) * count));

    Chains chains (r);
    // With no voices wiredCount is still 1, so the jmin keeps the loop from indexing an empty
    // list.
    for (int i = 0; i < juce::jmin (count, r.wiredCount); ++i)
        chains.chain (i);

    // Chains must run before this, because later steps read voiceEnds and drumFor; connectSends
    // reads the ends that connectEnds has just routed.
    extraModulation (r);
    stackedModulation (r);
    chooseDestinations (r);
    connectEnds (r);
    connectSends (r);
}

void setMasterLevel (Roll& r, int branches)
{
    // Quieter the more voices and branches reach the output, so a dense
    // patch does not drive the master stage into clipping.
    const auto n = juce::jmax (1, (int) r.voiceEnds.size() + branches);
    // 7/sqrt(n): n = 1 gives 7, n = 4 gives 3.5, and n = 8 gives 2.47, clamped to 2.5.
    r.setParam ("out.master", juce::jlimit (2.5f, 7.0f, 7.0f / std::sqrt ((float) n)));
}

} // namespace zorlin::roll
