import QtQuick

// Text that came from outside the program (a file name, a preset's name or description, a
// path, a message quoting one, text from the network) drawn as it is: plain text, in the
// face of Inter without contextual alternates, so "9x2 ->" is not drawn as a multiplication
// and an arrow. Shaping itself stays on: a script that needs it (Arabic joining, marks,
// Indic conjuncts, emoji sequences) is shaped by its fallback font as always. A font that
// prefers no shaping would leave Arabic, Hebrew and Thai unshaped in Qt, so no text asks
// for that. Text fields take the same family (FocusAreaInput, TextBox).
// It starts at the left edge whatever the direction of its first letter, as every name in
// the program's left-to-right window does (Typeset.shown lays it out left to right too).
Text {
    textFormat: Text.PlainText
    font.family: "Inter Plain"
    horizontalAlignment: Text.AlignLeft
}
