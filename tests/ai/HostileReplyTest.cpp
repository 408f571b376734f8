// Replies are outside data: whatever arrives, expansion and building end in a
// candidate or in one of their own messages, and only the offline processor
// is ever changed.

#include "ai/ApiPatchClient.h"
#include "ai/Candidate.h"
#include "tests/ai/AiFakes.h"
#include "tests/ai/AiRig.h"
#include "tests/ai/AiTesting.h"

#include <gtest/gtest.h>

namespace
{
using ai_rig::json;
using ai_rig::with;

// Every fixed message that expandResponse or buildCandidate is allowed to return. A result outside
// this list and the prefix list fails the test.
const juce::StringArray exactMessages {
    "Codex returned an unreadable patch.", "Invalid patch table.", "Invalid patch row.", "Invalid patch row value.",
    "Invalid integer in patch row.", "Codex did not return a patch object.", "Invalid or oversized patch edits.",
    "Missing patch name or description.", "The response selected an invalid starting patch.",
    "Use current rack must preserve all modules, positions and case size.",
    "Case size or appearance is outside supported values.", "Invalid module placement.", "Modules overlap in the case.",
    "The selected modules need more rack space. Try fewer modules.", "The patch needs The Bridge output module.",
    "Invalid cable data.", "Invalid cable ports or incompatible signal types.", "Cable refers to a module outside the rack.",
    "Duplicate cable in the proposed patch.", "The patch contains a cable to an unracked module.",
    "The patch has too many cables.",
};

// Messages that begin with a fixed text and then name the offending item, so only their start can
// be matched.
const juce::StringArray messagePrefixes {
    "Invalid numeric setting: ", "Unknown or duplicate module: ", "A module does not fit in the case: ",
    "Unknown, unracked or duplicate control: ", "Control value is out of range: ", "Switch value must be a whole number: ",
};

// An empty message counts as the code's own because it means a candidate was built. Anything else
// must match a known message exactly or begin with a known prefix.
bool isOwnMessage (const juce::String& m)
{
    if (m.isEmpty() || exactMessages.contains (m))
        return true;
    for (const auto& prefix : messagePrefixes)
        if (m.startsWith (prefix))
            return true;
    return false;
}

// The reply with table[row][column] replaced; unchanged when there is no such row.
juce::var withCell (const juce::var& reply, const char* table, int row, int column, const juce::var& value)
{
    // The rows and the target row's cells are copied into new arrays, so the row in the valid
    // reply is not altered in place.
    juce::Array<juce::var> rows (*reply[table].getArray());
    // An empty table comes back unchanged. Example: the current-rack reply has modules [], so its
    // module-cell mutations repeat the valid reply.
    if (row >= rows.size())
        return reply;
    juce::Array<juce::var> cells (*rows.getReference (row).getArray());
    cells.set (column, value);
    rows.set (row, cells);
    return with (reply, table, rows);
}

// The top-level members of a reply, and the four of them that hold rows.
const char* const members[] { "name", "summary", "basePreset", "caseSize", "modules", "parameters",
                              "removeCables", "addCables", "theme", "cableTheme", "midiRequired" };
const char* const tables[] { "modules", "parameters", "removeCables", "addCables" };

std::vector<juce::var> mutationsOf (const juce::var& valid)
{
    std::vector<juce::var> out;

    // Each member is replaced in turn by a missing value, text, a boolean, a void value, an object
    // and a nested array. Every member therefore meets several wrong kinds, though "x" is the
    // right kind for name and summary.
    const juce::var kinds[] { juce::var::undefined(), "x", true, juce::var(), json ("{}"), json ("[[[]]]") };
    for (const auto* member : members)
        for (const auto& kind : kinds)
            out.push_back (with (valid, member, kind));

    // Huge magnitudes of both signs, 2147483648 (one past the largest 32-bit int), a fraction, and
    // negative zero. Negative zero is a whole number, so some of these are expected to build.
    const auto numbers = json ("[1e300, -0, 2147483648, 1.5, -1e300]");
    // Table and column pairs that hold numbers in the valid rows. For example,
    // ["osc1",0,"out",1,0] in removeCables has numbers in columns 1 and 3. Only row 0 is mutated.
    const std::tuple<const char*, int> numericCells[] {
        { "modules", 1 }, { "parameters", 1 }, { "removeCables", 1 }, { "removeCables", 3 }, { "addCables", 1 },
        { "addCables", 3 }, { "addCables", 4 },
    };
    for (const auto& n : *numbers.getArray())
    {
        for (const auto* setting : { "basePreset", "caseSize", "theme", "cableTheme" })
            out.push_back (with (valid, setting, n));
        for (const auto& [table, column] : numericCells)
            out.push_back (withCell (valid, table, 0, column, n));
    }

    // A megabyte of text in the name and in the summary.
    out.push_back (with (valid, "name", juce::String::repeatedString ("N", 1 << 20)));
    out.push_back (with (valid, "summary", juce::String::repeatedString ("S", 1 << 20)));

    // Bad module keys: a path, a trailing line feed, an empty key, capitals, a trailing blank, and
    // a trailing non-ASCII sequence. Each goes wherever a module key appears: a module row, the
    // prefix of a parameter id, and both module columns of a cable.
    for (const auto* key : { "../out", "out\n", "", "OUT", "osc1 ", "out\xef\xbc\xa1" })
    {
        // The bytes are decoded as UTF-8, so the last key carries characters beyond ASCII.
        const auto text = juce::String::fromUTF8 (key);
        out.push_back (withCell (valid, "modules", 0, 0, text));
        out.push_back (withCell (valid, "parameters", 0, 0, text + ".master"));
        out.push_back (withCell (valid, "addCables", 0, 0, text));
        out.push_back (withCell (valid, "addCables", 0, 2, text));
    }

    // A full table of junk in every table: wrong lengths, wrong kinds, and
    // well-formed rows naming nothing.
    const auto junk = json (R"([[], [1], ["a"], [null, null], [{}, 1], [[], [], [], [], []], ["osc1", 0, "out", 0, 0, 0],
                               ["zz", 1], ["zz", 1, "zz", 1, 1], [true, false]])");
    // Each table gets 512 rows cycling through the ten junk rows: i % junk.size() picks rows 0 to
    // 9 in turn, so row 10 repeats row 0.
    for (const auto* table : tables)
    {
        juce::Array<juce::var> rows;
        for (int i = 0; i < 512; ++i)
            rows.add (junk[i % junk.size()]);
        out.push_back (with (valid, table, rows));
    }
    return out;
}
} // namespace

TEST (HostileReply, EveryMutationEndsInACandidateOrOneOfTheRulesMessages)
{
    // Only offline is passed to buildCandidate. live exists to prove at the end that building
    // never touches it.
    ZorlinProcessor live, offline;
    // before is the live patch every candidate is built from; liveBefore is its text for the final
    // comparison.
    const auto before = live.createPatchXml();
    const auto liveBefore = ai_rig::patchText (live);

    // One valid reply per mode, with something in every table.
    auto newRack = json (ai_rig::newRackReply());
    // Adds a cable to remove, so the removeCables table has a row 0 for withCell to mutate.
    newRack = with (newRack, "removeCables", json (R"([["osc1",0,"out",1,0]])"));
    // The edit variant sets basePreset to -1 and gives modules one row, so the modules table also
    // has a row to mutate.
    auto edit = with (with (newRack, "basePreset", -1), "modules", json (R"([["osc4",22]])"));

    struct Mode
    {
        const char* name;
        juce::var valid;
        bool fresh, keepRack;
    };
    // fresh and keepRack are passed straight to buildCandidate. The current-rack mode reuses the
    // edit reply with no module rows.
    const Mode modes[] {
        { "new rack", newRack, true, false },
        { "edit", edit, false, false },
        { "current rack", with (edit, "modules", json ("[]")), true, true },
    };

    int built = 0, refused = 0;
    for (const auto& mode : modes)
    {
        juce::var expanded;
        // Each valid reply must expand and build first. Otherwise a refusal might come from the
        // base reply rather than from its mutation.
        ASSERT_TRUE (zorlin::ai::expandResponse (mode.valid, expanded).wasOk()) << mode.name;
        ASSERT_TRUE (zorlin::ai::buildCandidate (offline, *before, expanded, mode.fresh, mode.keepRack).wasOk()) << mode.name;

        const auto mutations = mutationsOf (mode.valid);
        for (size_t i = 0; i < mutations.size(); ++i)
        {
            juce::String message;
            // Any exception fails the case. A failure in either step is kept as the message; empty
            // means a candidate was built.
            EXPECT_NO_THROW ({
                if (const auto r = zorlin::ai::expandResponse (mutations[i], expanded); r.failed())
                    message = r.getErrorMessage();
                else if (const auto b = zorlin::ai::buildCandidate (offline, *before, expanded, mode.fresh, mode.keepRack); b.failed())
                    message = b.getErrorMessage();
            });
            EXPECT_TRUE (isOwnMessage (message)) << mode.name << " mutation " << i << ": " << message;
            // An empty message counts as a build, any other as a refusal.
            ++(message.isEmpty() ? built : refused);
        }
    }

    // More than 100 refusals and at least one build show that the mutations reach the checks
    // instead of all failing at one gate.
    EXPECT_GT (refused, 100);
    EXPECT_GT (built, 0) << "some mutations are harmless (-0, a nested unknown member)";
    // The live patch text must be exactly as before, since all building happened on offline.
    EXPECT_EQ (ai_rig::patchText (live), liveBefore);
}

// Whole answers of an HTTP AI service in every shape a broken or hostile
// service has sent: each is refused with its own message before any member
// of it is used, and nothing of it becomes a patch.
TEST (HostileReply, EveryShapeOfAServiceAnswerIsRefusedWithAClearMessage)
{
    using ai_fakes::answer;
    using zorlin::ai::ApiPatchClient;

    // The client's messages, one per class of bad answer; a good answer gives an empty error.
    const juce::String noText ("The provider returned no patch text. Check model support or try another model.");
    const juce::String notJson ("The provider's answer is not valid JSON. Check the endpoint and try again.");
    const juce::String tooDeep ("The provider's answer nests too deeply to be read. Check the endpoint and try again.");
    const juce::String layout (
        "The provider's answer is not laid out as the chosen API kind answers. Check the API kind and endpoint.");
    const juce::String error ("The provider answered with an error instead of a patch. Check the model and your account.");
    const juce::String webPage (
        "The endpoint answered with a web page or other content that is not JSON. Check the endpoint address.");

    // Gives a status-200 answer a single Content-Type header of the given type. Despite its name,
    // it also sets JSON types.
    const auto html = [] (const juce::String& body, const juce::String& type) {
        auto a = answer (200, body);
        return with (a, "headers", json ("[[\"Content-Type\", \"" + type + "\"]]"));
    };
    // deep (3, "[", "]") gives "[[[1]]]"; the object form wraps 1 in that many "{"a":" levels.
    const auto deep = [] (int levels, const juce::String& open, const juce::String& close) {
        return juce::String::repeatedString (open, levels) + "1" + juce::String::repeatedString (close, levels);
    };
    // A minimal HTML page used as the body of the web-page cases.
    const juce::String page ("<!DOCTYPE html><html><body><h1>Welcome to nginx!</h1></body></html>");
    const auto reply = ai_rig::newRackReply();

    struct Case
    {
        const char* shape;
        int kind;
        juce::var answer;
        juce::String message;
    };
    // Kind 1 is read as a chat-completions answer and kind 2 as a messages answer. A missing or
    // empty list, a choice without a message, and null content read as no patch text. A value of
    // the wrong type at any level reads as a layout mismatch, and so does a valid top-level array.
    // A bare number or an empty body is not JSON. HTML is reported as a web page only when its
    // Content-Type says so. Nesting of 100,000 levels and more gets its own message.
    const Case cases[] {
        { "malformed JSON", 1, answer (200, R"({"choices": [{"message": {"content": "{\"a\":)"), notJson },
        { "JSON nested a million deep", 1, answer (200, deep (1000000, "[", "]")), tooDeep },
        { "objects nested 100,000 deep", 1, answer (200, deep (100000, "{\"a\":", "}")), tooDeep },
        { "an empty object", 1, answer (200, "{}"), noText },
        { "an HTML page with status 200", 1, html (page, "text/html; charset=utf-8"), webPage },
        { "an HTML page declared as JSON", 1, answer (200, page), notJson },
        { "an HTML page with no type", 1, html (page, ""), notJson },
        { "no choices", 1, answer (200, R"({"choices": []})"), noText },
        { "an error object with status 200", 1,
          answer (200, R"({"error": {"message": "model overloaded", "type": "server_error", "code": 503}})"), error },
        { "choices as an object", 1, answer (200, R"({"choices": {"0": {"message": {"content": "x"}}}})"), layout },
        { "choices as text", 1, answer (200, R"({"choices": "none"})"), layout },
        { "choices as null", 1, answer (200, R"({"choices": null})"), noText },
        { "a choice that is a number", 1, answer (200, R"({"choices": [7]})"), layout },
        { "a choice without a message", 1, answer (200, R"({"choices": [{"finish_reason": "length"}]})"), noText },
        { "a message that is text", 1, answer (200, R"({"choices": [{"message": "hi"}]})"), layout },
        { "content null (a refusal)", 1, answer (200, R"({"choices": [{"message": {"content": null, "refusal": "no"}}]})"), noText },
        { "content as a number", 1, answer (200, R"({"choices": [{"message": {"content": 42}}]})"), layout },
        { "content as parts", 1, answer (200, R"({"choices": [{"message": {"content": [{"type": "text"}]}}]})"), layout },
        { "a top-level array", 1, answer (200, "[" + ai_fakes::chatEnvelope (reply) + "]"), layout },
        { "a bare number", 1, answer (200, "42"), notJson },
        { "an empty body", 1, answer (200, ""), notJson },
        { "a NUL inside the body", 1, with (answer (200), "bodyHex", "7b7d00"), notJson },
        { "XML", 1, html ("<reply/>", "application/xml"), webPage },
        { "messages: an empty object", 2, answer (200, "{}"), noText },
        { "messages: an error object", 2,
          answer (200, R"({"type": "error", "error": {"type": "overloaded_error", "message": "Overloaded"}})"), error },
        { "messages: content as text", 2, answer (200, R"({"content": "hello"})"), layout },
        { "messages: a part that is text", 2, answer (200, R"({"content": ["hello"]})"), layout },
        { "messages: a text part whose text is a number", 2, answer (200, R"({"content": [{"type": "text", "text": 1}]})"), layout },
        { "messages: nested deep", 2, answer (200, deep (200000, "[", "]")), tooDeep },
        // Shapes that are fine stay fine: a JSON type with a charset, and
        // the vendor forms of the JSON type.
        { "a JSON type with a charset", 1, html (ai_fakes::chatEnvelope (reply), "application/json; charset=utf-8"), {} },
        { "a vendor JSON type", 1, html (ai_fakes::chatEnvelope (reply), "application/vnd.api+json"), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shape);
        // Each case has its own fake server holding just this one answer. A port of 0 or less
        // means it did not start, and failure says why.
        ai_fakes::FakeAiServer server ({ c.answer });
        ASSERT_GT (server.port, 0) << server.failure;
        // Kind 2 is sent to the messages path, every other kind to chat completions.
        const auto endpoint = server.url (c.kind == 2 ? "/v1/messages" : "/v1/chat/completions");
        const auto response = ApiPatchClient::request (ai_testing::connection (c.kind, endpoint, "m", "sk-test"), "p",
                                                       [] { return false; }, {}, false);
        // patch is void exactly when an error message is expected, so a refused answer yields
        // nothing to build from.
        EXPECT_EQ (response.error, c.message);
        EXPECT_EQ (response.patch.isVoid(), c.message.isNotEmpty());
    }
}
