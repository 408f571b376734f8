/*
 * Stores a no-repeat draw across rolls in the state tree. Each call parses the stored bag, refills
 * it with 0..n-1 when it is empty, draws one index and writes the rest back.
 */
#include "generator/ShuffleBag.h"

#include "generator/CommaList.h"
#include "generator/GenerationSettings.h"

#include <vector>

namespace zorlin::smart
{

int drawBag (juce::ValueTree state, juce::Random& rng,
             const juce::Identifier& bagKey, const juce::Identifier& lastKey, int n)
{
    if (n < 1)
    {
        // Nothing to draw, but the draw is still spent so the roll's later
        // draws stay where they would be (JUCE refuses nextInt (0)).
        rng.nextInt();
        state.setProperty (bagKey, juce::String(), nullptr);
        state.setProperty (lastKey, 0, nullptr);
        return 0;
    }

    std::vector<int> bag;
    // Marks which indices are already in the bag, so repeated tokens are dropped.
    std::vector<bool> inBag ((size_t) n, false);
    commaList::forEach (state.getProperty (bagKey).toString(), [&] (const juce::String& token)
    {
        const auto index = generation::leadingInt (token);
        // Tokens that are out of range or repeated are skipped.
        if (index >= 0 && index < n && ! inBag[(size_t) index])
        {
            inBag[(size_t) index] = true;
            bag.push_back (index);
        }
    });

    if (bag.empty())
        for (int i = 0; i < n; ++i)
            bag.push_back (i);

    const auto count = (int) bag.size();
    auto b = rng.nextInt (count);
    // When the draw equals the last stored index, it steps to the next bag entry. Bag 0,1,2 with
    // last 2 and b = 2 wraps to index 0.
    if (count > 1 && bag[(size_t) b] == generation::toInt (state.getProperty (lastKey, -1), -1))
        b = (b + 1) % count;

    const auto result = bag[(size_t) b];
    bag.erase (bag.begin() + b);

    juce::StringArray remaining;
    for (auto index : bag)
        remaining.add (juce::String (index));
    state.setProperty (bagKey, remaining.joinIntoString (","), nullptr);
    state.setProperty (lastKey, result, nullptr);
    return result;
}

} // namespace zorlin::smart
