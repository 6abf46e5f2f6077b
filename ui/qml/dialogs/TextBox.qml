import QtQuick
import Vantelo

// A dialog's one-line text field: dark box, a border that lights up with focus, and a
// placeholder while empty. `text` is shown; `edited` reports the user's changes. Tab and
// Shift+Tab hand the typing to `tab_next` and `tab_prev`, so no typed key goes astray.
Rectangle {
    id: box
    property string text: ""
    property string placeholder: ""
    property Item tab_next: null
    property Item tab_prev: null
    readonly property alias input: input
    signal edited(string text)
    width: 432; height: 38
    radius: 10
    color: "#272429"
    border.width: 1
    border.color: input.activeFocus ? Qt.rgba(0xE4 / 255, 0xE0 / 255, 0xD4 / 255, 0.5) : Qt.rgba(1, 1, 1, 0.1)
    Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
    TextInput {
        id: input
        objectName: "Input"
        x: 12; width: 408; height: 38
        text: box.text
        font.pixelSize: 13; color: "#F0F0F2"
        verticalAlignment: TextInput.AlignVCenter
        selectByMouse: true
        selectedTextColor: "#FFFFFF"
        selectionColor: Qt.rgba(0xE4 / 255, 0xE0 / 255, 0xD4 / 255, 0.35)
        clip: true
        KeyNavigation.tab: box.tab_next
        KeyNavigation.backtab: box.tab_prev
        onTextEdited: box.edited(text)
    }
    Text {
        objectName: "Placeholder"
        visible: input.text === ""
        x: 12; height: 38
        text: box.placeholder; textFormat: Text.PlainText
        maximumLineCount: 1
        font.pixelSize: 13; color: "#90A39F"
        verticalAlignment: Text.AlignVCenter
    }
}
