import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Vantelo

// The card of one result: a shadowed, translucent body with 16 px corners, tinted by the
// result's colours, holding the header, player, volume row, style chip, a line on a result
// kept quieter than the others, and action row. It only shows what its inputs say and
// reports clicks through its callbacks, always with its row index first. The whole card
// fades in as one layer with `appear_progress`.
ResultCard {
    id: panel

    implicitHeight: has_result ? content.implicitHeight + 32 : 32
    opacity: appear_progress
    layer.enabled: opacity < 1

    // Turns both spinners while the result loads or exports: 6 degrees per 16 ms.
    Timer {
        objectName: "SpinnerClock"
        interval: 16
        repeat: true
        running: panel.is_busy
        onTriggered: panel.spinner_angle = (panel.spinner_angle + 6) % 360
    }

    BoxShadow {
        shape: body
        blur: 14
        offset_y: 6
        corner_radius: 16
        color: Theme.shadow_card
    }

    Rectangle {
        id: body
        objectName: "CardBody"
        anchors.fill: parent
        radius: 16
        color: Theme.card_result

        // The decoration, clipped to the body's rounded outline.
        Item {
            anchors.fill: parent
            visible: panel.has_result && panel.in_view
            layer.enabled: visible
            // The effect is placed in the decoration's parent, the body.
            layer.effect: OpacityMask {
                id: mask
                // The effect loses its parent when the card scrolls out of view.
                maskSource: Rectangle { width: mask.parent ? mask.parent.width : 0; height: mask.parent ? mask.parent.height : 0; radius: 16 }
            }
            Rectangle {
                objectName: "CardTint"
                anchors.fill: parent
                radius: 16
                gradient: Gradient {
                    GradientStop { position: 0; color: Recipes.with_alpha(panel.fill_color_1, 0.30) }
                    GradientStop { position: 1; color: Recipes.with_alpha(panel.fill_color_2, 0.14) }
                }
            }
            Rectangle {
                objectName: "CardSheen"
                width: parent.width
                height: 24
                gradient: Gradient {
                    GradientStop { position: 0; color: Theme.sheen }
                    GradientStop { position: 1; color: Theme.sheen_end }
                }
            }
            Rectangle {
                objectName: "CardAccent"
                width: 3
                height: parent.height
                color: Recipes.with_alpha(panel.wave_color_1, 0.8)
            }
        }

        Text {
            objectName: "CardPlaceholder"
            visible: !panel.has_result
            anchors.centerIn: parent
            text: "No result yet"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.text_muted
        }

        ColumnLayout {
            id: content
            objectName: "CardContent"
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
            visible: panel.has_result
            // Out of sight the rows keep their place in the layout but leave the scene
            // graph, which then holds no geometry for them.
            opacity: panel.in_view ? 1 : 0

            HostLoader {
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                active: panel.has_result
                visible: active
                host: panel
                sourceComponent: ResultHeader { card: (parent as HostLoader).host as ResultCard }
            }
            HostLoader {
                Layout.fillWidth: true
                Layout.preferredHeight: 80
                active: panel.has_result
                visible: active
                host: panel
                sourceComponent: ResultPlayer { card: (parent as HostLoader).host as ResultCard }
            }
            HostLoader {
                Layout.fillWidth: true
                Layout.preferredHeight: 28
                active: panel.has_result && panel.show_volume
                visible: active
                host: panel
                sourceComponent: ResultVolumePopover { card: (parent as HostLoader).host as ResultCard }
            }
            HostLoader {
                Layout.fillWidth: true
                Layout.preferredHeight: item ? (item as Item).implicitHeight : 0
                active: panel.has_result
                visible: active
                host: panel
                sourceComponent: ResultStyleChip { card: (parent as HostLoader).host as ResultCard }
            }
            // Why the result is quieter than the others, for as long as the card is listed.
            Text {
                objectName: "ResultLevelNote"
                Layout.fillWidth: true
                visible: panel.has_result && text !== ""
                text: panel.result.level_note || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Theme.text_secondary
            }
            HostLoader {
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                active: panel.has_result
                visible: active
                host: panel
                sourceComponent: ResultSaveRow { card: (parent as HostLoader).host as ResultCard }
            }
        }
    }
}
