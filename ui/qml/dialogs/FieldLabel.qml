import QtQuick
import Vantelo

// A dialog field's small capitals label ("NAME", "ICON" …).
Text {
    textFormat: Text.PlainText
    maximumLineCount: 1
    font.pixelSize: 10; font.weight: 700; font.letterSpacing: 1
    color: Theme.text_muted
}
