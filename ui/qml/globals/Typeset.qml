pragma Singleton
import QtQuick
import Vantelo

// Outside text as the window draws it: its characters less those that would act on the
// drawing (ShownText), with two mends for how Qt lays them out. Nothing here is stored or
// sent back; only labels show the result.
QtObject {
    function shown(text) {
        return mended(ShownText.text(String(text)))
    }
    // A name quoted inside other text, as one unit that keeps the text around it in order.
    function name(text) {
        return mended(ShownText.name(String(text)))
    }
    // An arrow typed as "->" stays on one line: a line may break after a hyphen, so a word
    // joiner (drawn as nothing) holds the two together. The emoji presentation selector
    // after a character outside the Basic Multilingual Plane goes: only the colour emoji
    // face draws such a character, and that face lacks the selector, so Qt hands the
    // selector to another face and the sequence is shaped in two pieces (the rainbow flag
    // drawn as a white flag beside a rainbow). The colour face draws it in colour without.
    function mended(text) {
        return text.replace(/-(?=>)/g, "-\u2060").replace(/([\uD800-\uDBFF][\uDC00-\uDFFF])\uFE0F/g, "$1")
    }
}
