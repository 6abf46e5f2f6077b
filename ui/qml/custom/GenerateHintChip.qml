import QtQuick
import QtQuick.Layouts
import Vantelo

// Why a Custom generation cannot start yet, centred under the chain.
Item {
    id: chip
    property string text
    implicitHeight: 28
    RowLayout {
        anchors.centerIn: parent
        height: 28
        spacing: 6
        Icon { Layout.preferredWidth: 12; Layout.preferredHeight: 12; Layout.alignment: Qt.AlignVCenter; name: "warning_filled"; tint: Theme.notice }
        Text {
            objectName: "HintText"
            textFormat: Text.PlainText
            text: chip.text
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.notice
            Layout.preferredHeight: 28
            verticalAlignment: Text.AlignVCenter
        }
    }
}
