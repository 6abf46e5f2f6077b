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
    color: Theme.surface_field
    border.width: 1
    border.color: input.activeFocus ? Recipes.with_alpha(Theme.control_face, 0.5) : Theme.overlay_press
    Behavior on border.color { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
    TextInput {
        id: input
        objectName: "Input"
        x: 12; width: 408; height: 38
        text: box.text
        // Drawn as typed from the field's left edge, like all outside text (UserText).
        font.family: "Inter Plain"; font.pixelSize: 13; color: Theme.text
        horizontalAlignment: TextInput.AlignLeft
        verticalAlignment: TextInput.AlignVCenter
        selectByMouse: true
        selectedTextColor: Theme.text_bright
        selectionColor: Recipes.with_alpha(Theme.control_face, 0.35)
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
        font.pixelSize: 13; color: Theme.text_muted
        verticalAlignment: Text.AlignVCenter
    }
}
