import QtQuick
import QtQuick.Window
import Vantelo

// Names what is on screen and saves it as a preset, with an icon and an optional
// description. What the user typed lives in the window root (save_modal_name …) so it
// outlives this dialog until Save or Cancel clears it.
Rectangle {
    id: dialog
    objectName: "SavePresetModal"
    property var saved_chain: MainWindow.save_modal_chain
    property real duration: MainWindow.save_modal_duration
    property int module_count: MainWindow.save_modal_module_count
    // The window root holding the three fields; absent when the dialog is shown alone.
    readonly property Main fields: Window.window as Main
    property string selected_icon: fields ? fields.save_modal_icon : "link"
    property string preset_name: fields ? fields.save_modal_name : ""
    property string preset_description: fields ? fields.save_modal_description : ""
    readonly property var icon_keys: ["link", "waveform", "sparkle", "cloud", "moon", "sun", "flame", "leaf",
                                      "drop", "bolt", "star", "heart", "tornado", "snowflake", "globe", "music"]
    readonly property real card_height: module_count > 0 ? 560 : 460
    readonly property real card_x: (width - 480) / 2
    readonly property real card_top: (height - card_height) / 2
    signal cancel()
    signal save(string name, string icon, string description)

    function set_field(name, value) {
        if (fields)
            fields["save_modal_" + name] = value
        else if (name === "name")
            preset_name = value
        else if (name === "description")
            preset_description = value
        else
            selected_icon = value
    }
    // Opened, the dialog takes the keyboard in its first field.
    function focus_name() { name_box.input.forceActiveFocus() }
    function close() {
        MainWindow.show_save_preset_modal = false
        if (fields) {
            fields.save_modal_name = ""
            fields.save_modal_description = ""
            fields.save_modal_icon = "link"
        }
    }
    onCancel: close()
    onSave: (name, icon, description) => {
        MainWindow.invoke_save_custom_preset(name, icon, description)
        close()
    }
    function try_save() {
        if (preset_name !== "")
            save(preset_name, selected_icon, preset_description)
    }

    color: Theme.scrim

    // The backdrop takes hover and wheel as well as presses: nothing under the dialog
    // lights up, shows a tooltip or scrolls.
    MouseArea {
        objectName: "ScrimArea"
        anchors.fill: parent
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
        onPressed: mouse => {
            if (mouse.button !== Qt.LeftButton)
                return
            const outside = mouse.x < dialog.card_x || mouse.x > dialog.card_x + 480
                         || mouse.y < dialog.card_top || mouse.y > dialog.card_top + dialog.card_height
            if (outside)
                dialog.cancel()
        }
    }
    BoxShadow { shape: card; corner_radius: 16; blur: 30; offset_y: 8; color: Theme.shadow_dialog }
    Rectangle {
        id: card
        objectName: "SaveCard"
        x: dialog.card_x; y: dialog.card_top
        width: 480; height: dialog.card_height
        radius: 16
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.surface_raised }
            GradientStop { position: 1; color: Theme.surface }
        }
        border.width: 1
        border.color: Recipes.with_alpha(Theme.border, 0.5)

        Column {
            x: 24; y: 24; width: 432
            spacing: 16
            Text {
                width: 432
                text: "Save Preset"; textFormat: Text.PlainText
                font.pixelSize: 17; font.weight: 800; color: Theme.text
                horizontalAlignment: Text.AlignHCenter
            }
            Item {
                width: 432; height: 84
                Rectangle {
                    x: (432 - 84) / 2; width: 84; height: 84; radius: 16
                    color: Theme.surface_field
                    border.width: 1; border.color: Theme.overlay_press
                    Icon {
                        objectName: "IconPreview"
                        x: 26; y: 26; width: 32; height: 32
                        name: CustomIcons.icon(dialog.selected_icon); tint: Theme.control_face
                    }
                }
            }
            Column {
                spacing: 6
                FieldLabel { text: "NAME" }
                // The two inputs are the dialog's whole tab order: NAME, then DESCRIPTION.
                TextBox {
                    id: name_box
                    objectName: "NameInput"
                    tab_next: description_box.input
                    tab_prev: description_box.input
                    text: dialog.preset_name
                    placeholder: "My Preset"
                    onEdited: t => dialog.set_field("name", t)
                }
            }
            Column {
                spacing: 6
                FieldLabel { text: "ICON" }
                IconPicker {
                    keys: dialog.icon_keys
                    selected_icon: dialog.selected_icon
                    onPicked: key => dialog.set_field("icon", key)
                }
            }
            Column {
                spacing: 6
                Row {
                    spacing: 6
                    FieldLabel { text: "DESCRIPTION" }
                    Text {
                        text: "optional"; textFormat: Text.PlainText
                        font.pixelSize: 10; color: Recipes.with_alpha(Theme.text_muted, 0.6)
                    }
                }
                TextBox {
                    id: description_box
                    objectName: "DescriptionInput"
                    tab_next: name_box.input
                    tab_prev: name_box.input
                    text: dialog.preset_description
                    placeholder: "Dark ambient drone with shimmer..."
                    onEdited: t => dialog.set_field("description", t)
                }
            }
            HostLoader {
                active: dialog.module_count > 0
                host: dialog
                sourceComponent: Component {
                    ChainSummary {
                        readonly property SavePresetModal host: (parent as HostLoader).host as SavePresetModal
                        saved_chain: host.saved_chain
                        module_count: host.module_count
                        duration: host.duration
                    }
                }
            }
        }
        Row {
            x: 480 - 24 - width; y: dialog.card_height - 24 - 36
            spacing: 10
            Rectangle {
                objectName: "CancelButton"
                width: 92; height: 36; radius: 18
                color: cancel_area.pressed ? Theme.plate_dark_press : cancel_area.containsMouse ? Theme.plate_dark_hover : Theme.plate_dark
                border.width: 1; border.color: Theme.overlay_line
                Text {
                    anchors.fill: parent
                    text: "Cancel"; textFormat: Text.PlainText
                    font.pixelSize: 12; font.weight: 600; color: Theme.text_secondary
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                MouseArea {
                    id: cancel_area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onReleased: mouse => { if (mouse.button === Qt.LeftButton) dialog.cancel() }
                }
            }
            Rectangle {
                objectName: "SaveButton"
                readonly property bool ready: dialog.preset_name !== ""
                width: 92; height: 36; radius: 18
                color: !ready ? Theme.surface_field : save_area.containsMouse ? Readouts.brighter(Theme.control_face, 0.08) : Theme.control_face
                Text {
                    anchors.fill: parent
                    text: "Save"; textFormat: Text.PlainText
                    font.pixelSize: 12; font.weight: 700; color: parent.ready ? Theme.background : Theme.text_muted
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
                MouseArea {
                    id: save_area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: parent.ready ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onReleased: mouse => { if (mouse.button === Qt.LeftButton) dialog.try_save() }
                }
            }
        }
    }
}
