import QtQuick

// Text that came from outside the program (a file name, a preset's name or description, a
// path, a message quoting one, text from the network) drawn as it is: plain text, with the
// font's contextual alternates off, so "9x2 ->" is not drawn as a multiplication and an
// arrow. The program's own labels keep the alternates. Scripts that cannot be drawn without
// shaping are still shaped. Text fields take the same font preference (font.preferShaping).
Text {
    textFormat: Text.PlainText
    font.preferShaping: false
}
