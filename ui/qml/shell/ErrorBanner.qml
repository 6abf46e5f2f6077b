import QtQuick
import Vantelo

// The red banner of the left column that shows error_message while it is not empty.
Item {
    id: banner_slot
    objectName: "ErrorBanner"
    implicitHeight: 40

    Rectangle {
        objectName: "ErrorBannerCard"
        x: 16; width: banner_slot.width - 32; height: 40
        radius: 10
        color: Theme.error_face
        border.width: 1
        border.color: Theme.error_edge

        Row {
            anchors.centerIn: parent
            height: 40
            spacing: 6
            Text {
                height: 40
                text: "⚠"; textFormat: Text.PlainText
                font.pixelSize: 12; color: "#FFD60A"  // the warning sign's own yellow: a one-off
                verticalAlignment: Text.AlignVCenter
            }
            UserText {
                objectName: "ErrorBannerText"
                height: 40
                text: MainWindow.error_message
                maximumLineCount: 1; wrapMode: Text.NoWrap
                font.pixelSize: 12; color: Theme.text
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
