import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Vantelo

// The empty state of the chain: roll a random chain, or open the catalog.
Item {
    id: card
    signal roll_seed()
    signal add_manually()
    implicitHeight: content.implicitHeight

    ColumnLayout {
        id: content
        anchors.centerIn: parent
        width: card.width
        spacing: 24

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 48; Layout.preferredHeight: 48
            Icon { id: link_icon; anchors.fill: parent; name: "link"; tint: "black"; visible: false }
            LinearGradient {
                anchors.fill: parent
                source: link_icon
                start: Qt.point(0, 0)
                end: Qt.point(48, 48)
                gradient: Gradient {
                    GradientStop { position: 0; color: Recipes.with_alpha(Theme.accent, 0.5) }
                    GradientStop { position: 1; color: Recipes.with_alpha(Theme.glow_violet, 0.5) }
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: "Build Your Chain"
                font.pixelSize: 15
                font.weight: Font.Bold
                color: Theme.text
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: "Roll a seed for a random chain,\nor add modules one by one."
                font.pixelSize: 11
                color: Theme.text_secondary
                horizontalAlignment: Text.AlignHCenter
            }
        }
        Item {
            objectName: "RollSeedCta"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 260; Layout.preferredHeight: 52
            opacity: roll_touch.pressed ? 0.9 : 1.0
            BoxShadow { shape: face; corner_radius: 16; blur: 12; offset_x: 0; offset_y: 4; color: Recipes.with_alpha(Theme.glow_violet, 0.4) }
            BrushRect {
                id: face
                anchors.fill: parent
                radius: 16
                brush: Recipes.generate_fill(roll_touch.containsMouse)
                BrushRect {
                    id: inner
                    anchors.fill: parent
                    radius: 16
                    property bool hovered: roll_touch.containsMouse
                    // The inner face eases into the hover fill over 200 ms.
                    property real mix: hovered ? 1 : 0
                    Behavior on mix { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                    brush: {
                        const a = Recipes.generate_fill(false), b = Recipes.generate_fill(true)
                        const m = mix
                        return { angle: 90, stops: a.stops.map((s, i) => [Qt.tint(s[0], Recipes.with_alpha(b.stops[i][0], m)), s[1]]) }
                    }
                    GradientBorder { anchors.fill: parent; radius: 16; brush: Recipes.cta_edge() }
                }
                MouseArea {
                    id: roll_touch
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onReleased: mouse => { if (mouse.button === Qt.LeftButton) card.roll_seed() }
                }
                RowLayout {
                    anchors.centerIn: parent
                    spacing: 6
                    Icon { Layout.preferredWidth: 14; Layout.preferredHeight: 14; Layout.alignment: Qt.AlignVCenter; name: "die"; tint: Theme.text_bright }
                    Text {
                        textFormat: Text.PlainText
                        text: "Roll Seed"
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        color: Theme.text_bright
                        Layout.preferredHeight: 52
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
        Item {
            objectName: "AddManuallyLink"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: link_label.implicitWidth
            Layout.preferredHeight: link_label.implicitHeight + 4
            MouseArea {
                id: link_touch
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onReleased: mouse => { if (mouse.button === Qt.LeftButton) card.add_manually() }
            }
            Text {
                id: link_label
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: "or add modules manually"
                font.pixelSize: 12
                font.weight: Font.Medium
                color: link_touch.containsMouse ? Recipes.brighter(Theme.text_secondary, 0.3) : Theme.text_secondary
            }
            Rectangle {
                x: 0; y: link_label.implicitHeight + 3
                width: parent.width; height: 1
                color: Recipes.with_alpha(Theme.text_secondary, 0.6)
            }
        }
    }
}
