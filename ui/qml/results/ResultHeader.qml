import QtQuick
import Vantelo

// The card's first row: a tick in the result's colour that grows in with the card, the
// title, a "NEW" badge on the newest card, and the loop and remove buttons at the right
// edge. A title too long for its room gives up the input's name first: its tail (style and
// number, what tells two results of one input apart) stays whole, the input's name is cut in
// its middle as every name is, and the whole title shows in a tip.
Item {
    id: header
    property ResultCard card
    objectName: "ResultHeader"
    implicitHeight: 40
    height: 40

    readonly property real p: card.appear_progress
    readonly property real tick_size: 14 * Math.min(1, Math.max(0, p * 1.3))
    readonly property bool loop_on: card.result.loop_enabled === true
    // Cells left to right with 8 px gaps: tick 14, title, badge, spacer, loop 40, remove 40.
    readonly property real badge_width: badge.active ? badge_text.implicitWidth + 16 : 0
    readonly property real title_room: width - 126 - (badge.active ? badge_width + 8 : 0)
    readonly property string full_title: card.result.title || ""
    readonly property string tail_text: {
        const tail = card.result.title_tail || ""
        return full_title.endsWith(tail) ? tail : ""
    }
    readonly property real tail_width: Math.max(0, Math.min(title_tail.implicitWidth, title_room))
    readonly property real head_width: Math.max(0, Math.min(title.implicitWidth, title_room - tail_width))
    // An elided head draws less than its box: the tail follows what it draws.
    readonly property real head_drawn: Math.min(head_width, title.contentWidth)
    readonly property real title_width: head_drawn + tail_width
    readonly property MouseArea title_hover: title_area

    Item {
        objectName: "ResultTick"
        width: 14
        height: parent.height
        opacity: header.p
        Icon {
            x: (14 - header.tick_size) / 2
            y: (parent.height - header.tick_size) / 2
            width: header.tick_size
            height: header.tick_size
            visible: header.tick_size > 0
            name: "check"
            tint: header.card.style_id === "custom" ? header.card.wave_color_1 : StyleGradients.style_icon_color(header.card.style_id)
        }
    }

    ShownName {
        id: title
        objectName: "ResultTitle"
        x: 22
        width: header.head_width
        height: parent.height
        name: header.full_title.slice(0, header.full_title.length - header.tail_text.length)
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 12
        font.weight: 700
        color: Theme.text
    }
    ShownName {
        id: title_tail
        objectName: "ResultTitleTail"
        x: 22 + header.head_drawn
        width: header.tail_width
        height: parent.height
        name: header.tail_text
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 12
        font.weight: 700
        color: Theme.text
    }
    // Hover only: presses go on to the card, and the card's title stays no control.
    MouseArea {
        id: title_area
        objectName: "ResultTitleArea"
        x: 22
        width: header.title_width
        height: parent.height
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        // Made only while wanted: a long list would otherwise carry a popup per card.
        HostLoader {
            anchors.fill: parent
            active: (title.truncated || title_tail.truncated) && (title_area.containsMouse || header.card.activeFocus)
            host: header
            sourceComponent: NameTip {
                readonly property ResultHeader header: (parent as HostLoader).host as ResultHeader
                area: header.title_hover
                focus_item: header.card
                name: header.full_title
                elided: true
            }
        }
    }

    Loader {
        id: badge
        objectName: "NewBadge"
        active: header.card.is_newest
        x: 22 + header.title_width + 8
        width: header.badge_width
        height: parent.height
        opacity: header.p
        sourceComponent: Item {
            Rectangle {
                y: (parent.height - 18) / 2
                width: parent.width
                height: 18
                radius: 9
                color: Theme.plate_dark
                border.width: 1
                border.color: Theme.overlay_line
                Text {
                    anchors.centerIn: parent
                    text: "NEW"
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: 800
                    color: Theme.text
                }
            }
        }
    }
    // Measures the badge text for the layout, also while the badge does not exist.
    Text {
        id: badge_text
        visible: false
        text: "NEW"
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.weight: 800
    }

    Item {
        objectName: "LoopToggle"
        x: parent.width - 88
        width: 40
        height: 40
        Accessible.role: Accessible.CheckBox
        Accessible.name: "Loop playback"
        Accessible.checkable: true
        Accessible.checked: header.loop_on
        Accessible.onPressAction: header.card.loop_toggled(header.card.result_index)
        Icon {
            x: 12; y: 12; width: 16; height: 16
            name: header.loop_on ? "repeat_arrows" : "arrow_to_bar"
            tint: loop_area.containsMouse ? Recipes.brighter(base, 0.15) : base
            readonly property color base: header.loop_on ? Theme.control_face : Theme.text
            Behavior on tint { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
        }
        MouseArea {
            id: loop_area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: header.card.loop_toggled(header.card.result_index)
        }
        HoverTip { area: loop_area; text: header.loop_on ? "Loop: on" : "Loop: off" }
    }

    Item {
        objectName: "RemoveButton"
        x: parent.width - 40
        width: 40
        height: 40
        MouseArea {
            id: remove_area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: header.card.close_clicked(header.card.result_index)
        }
        Icon {
            x: 13; y: 13; width: 14; height: 14
            name: "close"
            tint: remove_area.containsMouse ? Theme.danger : Theme.text
            Behavior on tint { ColorAnimation { duration: 150; easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] } }
        }
        HoverTip { area: remove_area; text: "Remove result" }
    }
}
