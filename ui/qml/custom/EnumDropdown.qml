pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo
import "chain_drag.js" as Drag

// The editor of a parameter with more than six options: a box with the current option
// between two carets; a click opens the list of up to sixteen options under it. The list
// is made fresh at each opening, stays inside the window (moved up when there is no room
// below) and scrolls when it is taller than the window.
Item {
    id: dropdown
    property var param
    readonly property int selected_index: Drag.optionIndex(param.value, param.min)
    readonly property int row_count: Math.min(16, Math.max(0, param.option_count))
    readonly property real list_height: 29 * row_count + 7
    property var popup: null
    signal chosen(real value)
    height: 26
    implicitHeight: 26

    readonly property var labels: [param.option_0, param.option_1, param.option_2, param.option_3, param.option_4,
                                   param.option_5, param.option_6, param.option_7, param.option_8, param.option_9,
                                   param.option_10, param.option_11, param.option_12, param.option_13, param.option_14,
                                   param.option_15]

    Rectangle {
        id: box
        objectName: "DropdownBox"
        width: Math.min(dropdown.width, label.implicitWidth + 48)
        height: 26
        radius: 8
        color: Theme.background
        border.width: 1
        border.color: touch.containsMouse ? Recipes.with_alpha(Theme.text_muted, 0.3) : Theme.border
        Icon { x: 10; y: 9; width: 8; height: 8; name: "caret"; tint: Theme.text_muted; rotation: -90 }
        Text {
            id: label
            textFormat: Text.PlainText
            x: 24
            width: Math.max(0, box.width - 48)
            height: 26
            text: dropdown.param.option_label
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Theme.text
            verticalAlignment: Text.AlignVCenter
        }
        Icon { x: box.width - 18; y: 9; width: 8; height: 8; name: "caret"; tint: Theme.text_muted }
        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: dropdown.open()
        }
    }

    function open() {
        if (popup !== null)
            popup.close()
        popup = popup_component.createObject(box)
        popup.open()
    }

    Component {
        id: popup_component
        Popup {
            id: list
            objectName: "DropdownPopup"
            readonly property Item window_item: box.Window.window ? box.Window.window.contentItem : null
            readonly property real window_height: window_item ? window_item.height : dropdown.list_height + 28
            readonly property real box_top: window_item ? box.mapToItem(window_item, 0, 0).y : 0
            x: 0
            y: Drag.popupY(box_top + 28, height, window_height) - box_top
            width: 200
            height: Math.min(dropdown.list_height, window_height)
            padding: 0
            modal: true
            dim: false
            closePolicy: Popup.CloseOnPressOutside
            onClosed: {
                if (dropdown.popup === list)
                    dropdown.popup = null
                list.destroy()
            }
            background: Rectangle { color: Theme.background; radius: 8; border.width: 1; border.color: Theme.border }
            contentItem: Flickable {
                id: option_view
                objectName: "DropdownList"
                clip: true
                contentHeight: rows.implicitHeight
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                // A list cut by a low window says so before any scrolling.
                ScrollBar.vertical: ScrollBar {
                    objectName: "DropdownScrollBar"
                    policy: option_view.contentHeight > option_view.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
                Column {
                    id: rows
                    padding: 4
                    spacing: 1
                    Repeater {
                        model: dropdown.row_count
                        EnumDropdownRow {
                            required property int index
                            width: 192
                            label: dropdown.labels[index]
                            selected: dropdown.selected_index === index
                            onClicked: {
                                dropdown.chosen(dropdown.param.min + index)
                                list.close()
                            }
                        }
                    }
                }
            }
        }
    }
}
