import QtQuick
import QtQuick.Layouts
import Vantelo
import "chain_drag.js" as Drag

// The phase seed: a digits-only field that reports every edit (clamped to 0..999999) and a
// die button that asks for a fresh random seed.
RowLayout {
    id: editor
    property real value: 0
    signal changed(real value)
    signal roll()
    spacing: 8

    function commit(text) {
        if (text === "")
            return
        let v = Number(text)
        if (isNaN(v))
            v = 0
        if (v > 999999)
            v = 999999
        else if (!(v > 0))
            v = 0
        changed(v)
        // A clamped number is not what was stored: the field shows the stored one at once,
        // not only when it loses the focus.
        if (v !== Number(text))
            seed_input.text = String(v)
    }

    Rectangle {
        Layout.preferredWidth: 120
        Layout.preferredHeight: 32
        color: Theme.background
        radius: 8
        border.width: 1
        border.color: seed_input.activeFocus ? Recipes.with_alpha(Theme.accent, 0.6) : Theme.border
        TextInput {
            id: seed_input
            objectName: "SeedInput"
            x: 10; y: 6
            width: 100; height: 20
            // Drawn as typed, like all outside text (UserText); the code face is the
            // tabular face without alternates.
            font.family: "Inter Code"
            font.pixelSize: 12
            color: Theme.text
            verticalAlignment: TextInput.AlignVCenter
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            selectByMouse: true
            clip: true
            // Follows the chain unless the user is typing.
            Binding on text {
                when: !seed_input.activeFocus
                value: String(Drag.roundHalfAway(editor.value))
                restoreMode: Binding.RestoreNone
            }
            onTextEdited: editor.commit(text)
            // Hidden while it has the keyboard (the other mode chosen with a key), it gives
            // the keyboard back to the window: typing never edits a field out of sight.
            onVisibleChanged: if (!visible && activeFocus) {
                focus = false
                MainWindow.invoke_focus()
            }
        }
    }
    Rectangle {
        objectName: "RollButton"
        Layout.preferredWidth: 32
        Layout.preferredHeight: 32
        radius: 8
        border.width: 1
        border.color: Theme.border
        color: roll_touch.pressed ? Theme.background : roll_touch.containsMouse ? Theme.surface_teal_raised : Theme.surface_teal
        Icon { x: 8; y: 8; width: 16; height: 16; name: "die"; tint: Theme.text }
        MouseArea {
            id: roll_touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: editor.roll()
        }
    }
    Item { Layout.fillWidth: true }
}
