#!/usr/bin/env python3
"""Checks that a patch is changed in one place and that layers only look down.

Fails (exit 1, one line per finding) when
  - a source file outside engine/ edits the graph, writes the state's cable or
    case mirror, or sends the patch or cabinet change notice itself: those are
    the engine's, done once by ZorlinProcessor::apply and its own operations;
  - a file in generator/ moves a knob or sends a module a reset itself: a
    roll and REKNOB write their knobs and reset requests into their draft,
    and only the patch's followers (the animation, the slot glide), which
    move knobs live by design, set a knob directly;
  - a file in engine/ includes a header from a layer above it.

Comments, string and character literals are blanked before matching, so a
name in a comment or a message is never a finding. Run with --self-test to
check the matcher against small samples first (the test command does both).
"""

import os
import re
import sys

SOURCE_LAYERS = ("app", "editor", "panels", "library", "generator", "ai", "modules")
UPPER_LAYERS = ("generator", "library", "editor", "panels", "ai", "app")
EXTENSIONS = (".cpp", ".h", ".hpp", ".cc")

GRAPH_EDITS = ("addCable", "removeCable", "replaceCable", "setCableColour", "removeLastCableInto",
               "removeLastCableFrom", "removeCablesOf", "clearCables", "commit", "commitCopy")
ENGINE_ONLY = ("writeCablesToState", "rebuildCablesFromState", "writePlacements",
               "notifyPatchChanged", "notifyCabinetChanged")

LIVE_WRITES = ("setValueNotifyingHost", "setExactly", "clearLoop")
# The followers: they move knobs while the patch plays, never as a change of it.
LIVE_WRITERS = ("Animator.cpp", "Morpher.cpp")

LIVE_WRITE = re.compile(r"(?:\.|->)\s*(" + "|".join(LIVE_WRITES) + r")\s*\(|\bresetRequest\b")
GRAPH_EDIT = re.compile(r"\bgraph\s*(?:\.|->)\s*(" + "|".join(GRAPH_EDITS) + r")\s*\(")
ENGINE_CALL = re.compile(r"\b(" + "|".join(ENGINE_ONLY) + r")\s*\(")
UPWARD_INCLUDE = re.compile(r"^[ \t]*#[ \t]*include[ \t]*[\"<]((?:" + "|".join(UPPER_LAYERS) + r")/[^\">]*)[\">]",
                            re.MULTILINE)


def blank_comments_and_literals(text, keep_literals=False):
    """The text with every comment (and every string and character literal,
    unless keep_literals) replaced by spaces; newlines stay, so positions and
    line numbers are those of the original."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        nxt = text[i + 1] if i + 1 < n else ""
        if c == "/" and nxt == "/":
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif c == "/" and nxt == "*":
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == '"' or c == "'":
            if c == '"' and i > 0 and text[i - 1] == "R":
                # A raw string literal: R"delim( ... )delim"
                open_paren = text.find("(", i)
                delim = text[i + 1:open_paren]
                end = text.find(")" + delim + '"', open_paren)
                end = n if end < 0 else end + len(delim) + 2
            else:
                j = i + 1
                while j < n and text[j] != c and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                end = min(j + 1, n)
            literal = text[i:end]
            out.append(literal if keep_literals else re.sub(r"[^\n]", " ", literal))
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


def line_of(text, position):
    return text.count("\n", 0, position) + 1


def findings_in(path, layer, text):
    """(line, message) for every finding in one file's text."""
    found = []
    code = blank_comments_and_literals(text)
    if layer == "engine":
        # Include lines are matched on the text with comments blanked but
        # literals kept: the header name is a literal.
        no_comments = blank_comments_and_literals(text, keep_literals=True)
        for m in UPWARD_INCLUDE.finditer(no_comments):
            found.append((line_of(text, m.start()), "engine/ includes " + m.group(1)))
        return found
    for m in GRAPH_EDIT.finditer(code):
        found.append((line_of(text, m.start()), "edits the graph (" + m.group(1) + ")"))
    for m in ENGINE_CALL.finditer(code):
        found.append((line_of(text, m.start()), "calls " + m.group(1) + ", which only the engine calls"))
    if layer == "generator" and os.path.basename(path) not in LIVE_WRITERS:
        for m in LIVE_WRITE.finditer(code):
            what = m.group(1) or "resetRequest"
            found.append((line_of(text, m.start()), "writes the live patch (" + what + ") outside its draft"))
    return found


def check_tree(root):
    findings = []
    for layer in SOURCE_LAYERS + ("engine",):
        folder = os.path.join(root, layer)
        for dirpath, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith(EXTENSIONS):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for line, message in findings_in(path, layer, text):
                    findings.append("%s:%d: %s" % (os.path.relpath(path, root), line, message))
    return findings


def self_test():
    cases = [
        # (layer, text, expected number of findings, why)
        ("generator", "p.graph.addCable (c);\n", 1, "a direct cable add"),
        ("library", "processor.graph . commit ({});\n", 1, "a commit, spaced"),
        ("ai", "offline->graph->clearCables();\n", 1, "through a pointer"),
        ("generator", "// p.graph.addCable (c);\n", 0, "in a line comment"),
        ("generator", "/* notifyPatchChanged();\n writePlacements (x); */\n", 0, "in a block comment"),
        ("ai", 'fail ("writeCablesToState() failed");\n', 0, "in a string"),
        ("generator", "p.notifyPatchChanged();\np.writePlacements (r);\n", 2, "two engine calls"),
        ("generator", "const auto n = p.graph.getModule (m);\n", 0, "a read of the graph"),
        ("engine", '#include "generator/Animator.h"\n', 1, "an upward include"),
        ("engine", '// #include "generator/Animator.h"\n', 0, "a commented include"),
        ("engine", '#include "engine/PatchDraft.h"\n', 0, "an include from its own layer"),
        ("engine", "graph.commit (std::move (list));\nnotifyPatchChanged();\n", 0, "the engine's own calls"),
        ("generator", "param->setValueNotifyingHost (v);\n", 1, "a knob moved live by a generator"),
        ("generator", "p . setExactly (3.0f);\nseq->resetRequest.store (true);\n", 2, "an exact knob and a reset"),
        ("generator", "loop->clearLoop();\n", 1, "a loop cleared live"),
        ("generator", "knobs.moveTo (*param, v);\nr.draft.restarts.push_back (key);\n", 0, "moves into the draft"),
        ("generator", "// param->setValueNotifyingHost (v);\n", 0, "a knob move in a comment"),
        ("library", "parameter->setValueNotifyingHost (v);\n", 0, "a knob moved live outside the generator"),
    ]
    failed = 0
    for layer, text, expected, why in cases:
        got = len(findings_in("sample", layer, text))
        if got != expected:
            print("self-test: %s: %d findings, expected %d" % (why, got, expected))
            failed += 1
    return failed == 0


def main(argv):
    run_self_test = "--self-test" in argv
    args = [a for a in argv[1:] if a != "--self-test"]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if run_self_test and not self_test():
        return 1
    findings = check_tree(root)
    for line in findings:
        print(line)
    if findings:
        print("%d layering findings: a patch change goes through ZorlinProcessor::apply, "
              "and engine/ includes nothing above it." % len(findings))
        return 1
    print("layering: no findings")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
