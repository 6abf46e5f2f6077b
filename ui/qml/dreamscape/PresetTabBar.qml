pragma ComponentBehavior: Bound
import QtQuick
import Vantelo

// The Presets / Styles / Saved tab bar of the preset panel. It shows `mode` and reports a
// click on another tab through `mode_picked`; the panel decides what opens.
Item {
    id: tab_bar
    objectName: "TabBar"
    property int mode: 0
    property real tab_width: 98
    readonly property real indicator_x: 3 + tab_width * mode
    signal mode_picked(int mode)

    height: 32
    Rectangle { id: tab_bg; anchors.fill: parent; radius: 16; color: Theme.tab_well }
    InsetShadow { anchors.fill: parent; corner_radius: 16; blur: 5; offset_y: 1; color: Theme.shade_inset }
    GradientBorder { anchors.fill: parent; radius: 16; brush: Recipes.track_lip() }
    BrushRect {
        objectName: "TabIndicator"
        x: tab_bar.indicator_x; y: 3
        width: tab_bar.tab_width; height: 26; radius: 13
        brush: Recipes.brand_pill()
        Behavior on x { NumberAnimation { duration: 250; easing.type: Easing.BezierSpline; easing.bezierCurve: Readouts.ease_out } }
    }
    Repeater {
        model: ["Presets", "Styles", "Saved"]
        Rectangle {
            id: tab
            required property int index
            required property string modelData
            readonly property bool selected: tab_bar.mode === index
            objectName: "Tab" + index
            x: 3 + index * tab_bar.tab_width; y: 3
            width: tab_bar.tab_width; height: 26; radius: 13
            color: !selected && tab_area.containsMouse ? Theme.overlay_hover : "transparent"
            Text {
                anchors.fill: parent
                text: tab.modelData; textFormat: Text.PlainText
                font.pixelSize: 11; font.weight: 600
                color: tab.selected ? Theme.text_bright : tab_area.containsMouse ? Readouts.brighter(Theme.text_secondary, 0.3) : Theme.text_secondary
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
            MouseArea {
                id: tab_area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: if (!tab.selected) tab_bar.mode_picked(tab.index)
            }
            TabStop { radius: 13; onActivated: if (!tab.selected) tab_bar.mode_picked(tab.index) }
        }
    }
}
