// The patch socket: its look by kind and direction, and every gesture
// handed to the cable host.

#include "tests/panels/PanelRig.h"

#include <gtest/gtest.h>

using namespace panel_testing;
using Kind = zorlin::Port::Kind;
using zorlin::Jack;

TEST (Jack, SocketsByKindAndDirection)
{
    FinishZero finish;
    RecordingHost host;
    host.hints = false;

    const struct
    {
        Kind kind;
        Jack::Dir dir;
        juce::Point<int> at;     // a pixel that tells the kind apart
        juce::Colour colour;
    } sockets[] {
        { Kind::Audio, Jack::Input, { 16, 7 }, juce::Colour (0xff0b0b0d) },
        { Kind::Audio, Jack::Output, { 16, 7 }, juce::Colour (0xff0b0b0d) },
        { Kind::Cv, Jack::Input, { 16, 3 }, zorlin::colours::capBlue },
        { Kind::Pulse, Jack::Input, { 16, 3 }, zorlin::colours::jackOrange },
        { (Kind) 7, Jack::Input, { 16, 3 }, zorlin::colours::capBlue },   // an unknown kind looks like CV
    };
    for (const auto& s : sockets)
    {
        Jack jack (host, 3, 1, s.dir, s.kind, "IN");
        EXPECT_EQ (jack.getBounds(), juce::Rectangle<int> (0, 0, 34, 40));
        EXPECT_EQ (jack.socketCentre(), juce::Point<float> (17.0f, 13.0f));
        const auto image = render (jack);
        EXPECT_EQ (image.getPixelAt (16, 12), juce::Colours::black) << "the hole, kind " << (int) s.kind;
        EXPECT_EQ (image.getPixelAt (s.at.x, s.at.y), s.colour) << "kind " << (int) s.kind << " dir " << s.dir;
    }

    // An output's shaded disc is not the input's dark face.
    Jack cvOut (host, 3, 1, Jack::Output, Kind::Cv, "OUT");
    EXPECT_NE (render (cvOut).getPixelAt (16, 7), juce::Colour (0xff2a2a2e));
}

TEST (Jack, DirectionBadgeOnlyWithHints)
{
    RecordingHost host;
    Jack out (host, 0, 0, Jack::Output, Kind::Audio, "OUT");
    Jack in (host, 0, 0, Jack::Input, Kind::Audio, "IN");

    EXPECT_EQ (render (out).getPixelAt (8, 13), juce::Colours::white);
    // The input's dark tag; its white ring is antialiased into this pixel's edge.
    const auto inputTag = render (in).getPixelAt (8, 13);
    EXPECT_TRUE (near (inputTag, juce::Colour (0xff11151c), 40)) << inputTag.toString();
    EXPECT_EQ (render (in).getPixelAt (9, 13), juce::Colour (0xff11151c));

    host.hints = false;
    EXPECT_NE (render (out).getPixelAt (8, 13), juce::Colours::white);
    EXPECT_NE (render (in).getPixelAt (8, 13), juce::Colour (0xff11151c));
}

TEST (Jack, GesturesGoToTheHost)
{
    RecordingHost host;
    Jack jack (host, 5, 2, Jack::Input, Kind::Cv, "CV");

    jack.mouseDown (mouseAt (jack, { 17, 13 }));
    jack.mouseDrag (mouseAt (jack, { 40, 60 }, left, true));
    jack.mouseUp (mouseAt (jack, { 80, 90 }, {}, true));
    EXPECT_EQ (host.calls, juce::StringArray ({ "start", "move", "end" }));
    EXPECT_EQ (host.started, &jack);
    ASSERT_EQ (host.points.size(), 2u);
    EXPECT_EQ (host.points[1], jack.localPointToGlobal (juce::Point<int> (80, 90)));

    // A right or ctrl press removes a cable; its release sends nothing, a
    // drag after it still reports moves.
    for (const auto& popup : { right, ctrlLeft })
    {
        host.calls.clear();
        jack.mouseDown (mouseAt (jack, { 17, 13 }, popup));
        jack.mouseDrag (mouseAt (jack, { 30, 13 }, popup, true));
        jack.mouseUp (mouseAt (jack, { 30, 13 }, popup, true));
        EXPECT_EQ (host.calls, juce::StringArray ({ "right", "move" }));
        EXPECT_EQ (host.rightClicked, &jack);
    }
}
