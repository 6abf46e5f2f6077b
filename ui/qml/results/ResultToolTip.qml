import QtQuick
import QtQuick.Controls

// The standard tooltip of the result card: shown after the pointer has rested 500 ms, its
// text always taken literally.
ToolTip {
    id: tip
    delay: 500
    contentItem: Text {
        text: tip.text
        textFormat: Text.PlainText
        font: tip.font
        color: tip.palette.toolTipText
    }
    // A popup does not pick up the palette that force_dark_palette gives the window.
    palette.toolTipBase: parent && parent.Window.window ? parent.Window.window.palette.toolTipBase : Theme.surface_raised
    palette.toolTipText: parent && parent.Window.window ? parent.Window.window.palette.toolTipText : Theme.text
}
