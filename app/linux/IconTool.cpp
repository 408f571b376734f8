// Renders the program's icon into PNG files for the install.
//
//   tidewell_icon <size> <file.png> [<size> <file.png> ...]
//
// Each file is written whole or not at all: a build that stops half-way
// leaves no truncated PNG that a later install would copy.

#include "editor/AppIcon.h"
#include "engine/FileWrite.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
    // Empty when written, else why not. Through the program's checked
    // writer, which reports a write a full disk cut short.
    juce::String writePng (const juce::Image& image, const juce::File& file)
    {
        juce::MemoryOutputStream encoded;
        if (! juce::PNGImageFormat().writeImageToStream (image, encoded))
            return "the image could not be encoded";
        return zorlin::fileWrite::replace (file, encoded.getMemoryBlock()).problem;
    }
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3 || argc % 2 == 0)
    {
        std::cerr << "usage: tidewell_icon <size> <file.png> [<size> <file.png> ...]\n";
        return 2;
    }

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const auto size = juce::String (argv[i]).getIntValue();
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]));
        if (size < 8 || size > 1024)
        {
            std::cerr << "tidewell_icon: size " << argv[i] << " is not between 8 and 1024\n";
            return 2;
        }
        if (const auto problem = writePng (zorlin::appIcon (size), file); problem.isNotEmpty())
        {
            std::cerr << "tidewell_icon: " << file.getFullPathName() << ": " << problem << "\n";
            return 1;
        }
    }
    return 0;
}
