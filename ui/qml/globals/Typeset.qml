pragma Singleton
import QtQuick

// Outside text as the window draws it: the same characters, with two mends for how Qt
// lays them out. Nothing here is stored or sent back; only labels show the result.
QtObject {
    // An arrow typed as "->" stays on one line: a line may break after a hyphen, so a word
    // joiner (drawn as nothing) holds the two together. The emoji presentation selector
    // after a character outside the Basic Multilingual Plane goes: only the colour emoji
    // face draws such a character, and that face lacks the selector, so Qt hands the
    // selector to another face and the sequence is shaped in two pieces (the rainbow flag
    // drawn as a white flag beside a rainbow). The colour face draws it in colour without.
    function shown(text) {
        return String(text).replace(/-(?=>)/g, "-\u2060").replace(/([\uD800-\uDBFF][\uDC00-\uDFFF])\uFE0F/g, "$1")
    }
}
