import QtQuick
import QtQuick.Layouts
import Vantelo

// Names the saved chain applied to the Dreamscape page. The title row is packed from the
// left: link, name (elided only when it does not fit), seed chip; the close button follows
// the chip and reaches the right edge only when the name elides.
Rectangle {
    id: banner
    objectName: "ChainBanner"
    property string preset_name: ""
    property string seed: ""
    signal clear_clicked()
    signal seed_clicked()

    implicitHeight: 52
    Layout.fillWidth: true
    Layout.minimumHeight: 52
    Layout.maximumHeight: 52
    radius: 10
    color: Recipes.with_alpha(Theme.accent, 0.10)
    border.width: 1
    border.color: Recipes.with_alpha(Theme.accent, 0.30)

    readonly property real row_width: width - 24
    readonly property real chip_cell: seed !== "" ? 72 + 8 : 0
    // Room for the name: the row less the icon, the chip and the close button with their gaps.
    readonly property real name_room: Math.max(0, row_width - 12 - 8 - chip_cell - 8 - 20)
    readonly property real title_height: Math.max(20, name_text.implicitHeight)
    readonly property MouseArea name_hover: name_area

    Item {
        id: title_row
        objectName: "BannerTitleRow"
        x: 12; y: 10
        width: banner.row_width; height: banner.title_height
        Icon {
            x: 0; y: (title_row.height - 12) / 2; width: 12; height: 12
            name: "link"; tint: Theme.accent
        }
        ShownName {
            id: name_text
            objectName: "BannerName"
            x: 20; height: title_row.height
            width: Math.min(implicitWidth, banner.name_room)
            name: banner.preset_name
            font.pixelSize: 12; font.weight: 600; color: Theme.text
            verticalAlignment: Text.AlignVCenter
            // Hover only: the whole name when it elides.
            MouseArea {
                id: name_area
                objectName: "BannerNameArea"
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.NoButton
                HostLoader {
                    anchors.fill: parent
                    active: name_text.truncated && (name_area.containsMouse || banner.activeFocus)
                    host: banner
                    sourceComponent: NameTip {
                        readonly property ChainBanner banner: (parent as HostLoader).host as ChainBanner
                        area: banner.name_hover
                        focus_item: banner
                        name: banner.preset_name
                        elided: true
                    }
                }
            }
        }
        HostLoader {
            id: chip_slot
            objectName: "BannerChipSlot"
            active: banner.seed !== ""
            host: banner
            x: name_text.x + name_text.width + 8; y: 0
            sourceComponent: Component {
                SeedChip {
                    readonly property ChainBanner host: (parent as HostLoader).host as ChainBanner
                    seed: host.seed; onClicked: host.seed_clicked()
                }
            }
        }
        Rectangle {
            id: close
            objectName: "BannerClose"
            x: name_text.x + name_text.width + 8 + banner.chip_cell; y: 0
            width: 20; height: 20; radius: 10
            color: close_area.containsMouse ? Recipes.with_alpha(Theme.text_muted, 0.15) : "transparent"
            Text {
                anchors.fill: parent
                text: "\u00D7"; textFormat: Text.PlainText
                font.pixelSize: 14; font.weight: 700; color: Theme.text_muted
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
            MouseArea {
                id: close_area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: banner.clear_clicked()
            }
        }
    }
    Text {
        x: 12; y: 10 + title_row.height + 4
        width: banner.row_width
        text: "Parameters are set by the chain \u2014 adjust Duration only"; textFormat: Text.PlainText
        maximumLineCount: 1
        font.pixelSize: 10; font.weight: 500; color: Theme.text_muted
    }
}
