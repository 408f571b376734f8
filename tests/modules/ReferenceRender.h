#pragma once

// Renders compared with recorded ones. A module's arithmetic may be
// rearranged for speed (vector width, fused multiply-adds, a division moved
// out of a loop) but what it plays must not move: each case's output is held
// against a render recorded from the module as it was, and the difference
// must stay at least 90 dB below the recorded signal.
//
// Recording: run the suite with TIDEWELL_RECORD_REFERENCES=1 and the cases
// write their files instead of comparing (and fail, so a recording run is
// never mistaken for a passing one).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace reference_render
{

inline std::string pathOf (const std::string& name)
{
    return std::string (TIDEWELL_MODULE_REFERENCES) + "/" + name + ".f32";
}

inline bool recording()
{
    const char* v = std::getenv ("TIDEWELL_RECORD_REFERENCES");
    return v != nullptr && std::string (v) == "1";
}

// Little-endian float32 samples, one file per module, the cases' outputs one
// after the other.
inline bool save (const std::string& name, const std::vector<float>& samples)
{
    std::ofstream f (pathOf (name), std::ios::binary | std::ios::trunc);
    f.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    return (bool) f;
}

inline std::vector<float> load (const std::string& name)
{
    std::ifstream f (pathOf (name), std::ios::binary | std::ios::ate);
    if (! f)
        return {};
    const auto bytes = (size_t) f.tellg();
    std::vector<float> samples (bytes / sizeof (float));
    f.seekg (0);
    f.read (reinterpret_cast<char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    return samples;
}

// Energy of the difference relative to the reference's, in dB; -inf for an
// exact match, +inf when the lengths differ or a sample is not finite.
inline double differenceDb (const float* got, const float* want, size_t n)
{
    double diff = 0.0, energy = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        if (! std::isfinite (got[i]))
            return INFINITY;
        const double d = (double) got[i] - (double) want[i];
        diff += d * d;
        energy += (double) want[i] * (double) want[i];
    }
    if (diff == 0.0)
        return -INFINITY;
    return 10.0 * std::log10 (diff / std::max (energy, 1e-30));
}

// Holds every case's render against the file `name`, or records them.
// `renders` holds one vector per case output, in a fixed order; `labels`
// names them for the failure message.
// A case whose recorded render is silent must stay exactly silent; with
// everySoundCase, each case must also have played something when recorded.
inline void check (const std::string& name, const std::vector<std::vector<float>>& renders,
                   const std::vector<std::string>& labels, double limitDb = -90.0, bool everySoundCase = true)
{
    ASSERT_EQ (renders.size(), labels.size());
    if (recording())
    {
        std::vector<float> all;
        for (auto& r : renders)
            all.insert (all.end(), r.begin(), r.end());
        ASSERT_TRUE (save (name, all)) << "could not write " << pathOf (name);
        FAIL() << "recorded " << pathOf (name) << " (" << all.size() << " samples); not a comparison";
    }

    const auto recorded = load (name);
    size_t total = 0;
    for (auto& r : renders)
        total += r.size();
    ASSERT_EQ (recorded.size(), total) << "reference " << pathOf (name) << " is missing or holds other cases";

    size_t at = 0;
    for (size_t c = 0; c < renders.size(); ++c)
    {
        const auto& r = renders[c];
        double energy = 0.0;
        for (size_t i = 0; i < r.size(); ++i)
            energy += (double) recorded[at + i] * recorded[at + i];
        // A silent reference would let any difference through a relative
        // limit: every case must play something.
        if (everySoundCase)
            EXPECT_GT (energy / (double) std::max<size_t> (r.size(), 1), 1e-6) << labels[c] << ": the recorded render is silent";
        const auto db = differenceDb (r.data(), recorded.data() + at, r.size());
        EXPECT_LE (db, limitDb) << labels[c];
        if (std::getenv ("TIDEWELL_SHOW_REFERENCE_DB") != nullptr)
            std::printf ("%s: %.1f dB\n", labels[c].c_str(), db);
        at += r.size();
    }
}

} // namespace reference_render
