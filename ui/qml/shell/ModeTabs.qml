pragma ComponentBehavior: Bound
import QtQuick
import Vantelo

// The Dreamscape / Custom switch: a track with a sliding indicator behind the two tabs.
Item {
    id: tabs
    objectName: "ModeTabs"
    width: 240; height: 36

    // The modes in the order their tabs stand, which is their values' order: a tab is chosen
    // (clicked or by the keys) through this one list, and the indicator stands at the slot of
    // the mode's value, so a mode no tab names still moves it.
    readonly property var modes: [WindowMode.Dreamscape, WindowMode.Custom]
    function choose(mode: int) { MainWindow.selected_mode = mode }
    function placeOf(slot: int): real { return 3 + slot * 117 }

    Rectangle {
        id: track
        anchors.fill: parent
        radius: 18
        color: Theme.tab_well
    }
    InsetShadow {
        objectName: "ModeTrackShade"
        anchors.fill: track
        corner_radius: 18; blur: 5; offset_y: 1; color: Theme.shade_inset
    }
    GradientBorder { anchors.fill: parent; radius: 18; brush: Recipes.track_lip() }

    BrushRect {
        id: indicator
        objectName: "ModeIndicator"
        y: 3; width: 117; height: 30
        radius: 15
        brush: Recipes.brand_pill()
        x: tabs.placeOf(MainWindow.selected_mode)
        Behavior on x { NumberAnimation { duration: 300; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1] } }
    }

    Repeater {
        model: tabs.modes
        Rectangle {
            id: tab
            required property int index
            required property int modelData // the mode this tab shows
            readonly property bool selected: MainWindow.selected_mode === modelData
            x: tabs.placeOf(index); y: 3; width: 117; height: 30
            radius: 15
            color: !selected && area.containsMouse ? Theme.overlay_hover : "transparent"
            Text {
                anchors.centerIn: parent
                text: tab.modelData === WindowMode.Custom ? "Custom" : "Dreamscape"; textFormat: Text.PlainText
                font.pixelSize: 13; font.weight: 600
                color: parent.selected ? "white" : area.containsMouse ? Qt.lighter(Theme.text_secondary, 1.3) : Theme.text_secondary
            }
            MouseArea {
                id: area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: tabs.choose(tab.modelData)
            }
            TabStop { radius: 15; onActivated: tabs.choose(tab.modelData) }
        }
    }
}
