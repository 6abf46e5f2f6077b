pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Vantelo

// The foot of the settings panel: logo, name, tagline, maker, version and the four links.
ColumnLayout {
    id: footer
    Layout.fillWidth: true
    spacing: 12

    Item { Layout.fillWidth: true; implicitHeight: 4 }
    Item {
        Layout.fillWidth: true
        implicitHeight: 40
        Image {
            objectName: "FooterLogo"
            x: (parent.width - 40) / 2
            width: 40; height: 40
            source: "qrc:/qt/qml/Vantelo/images/logo.svg"
            sourceSize: Qt.size(80, 80)
        }
    }
    Text {
        Layout.fillWidth: true
        text: "VANTELO"; textFormat: Text.PlainText
        font.pixelSize: 14; font.weight: 700; font.letterSpacing: 3
        color: Theme.control_face; horizontalAlignment: Text.AlignHCenter
    }
    Text {
        Layout.fillWidth: true
        text: "Transform sound into dreams"; textFormat: Text.PlainText
        font.pixelSize: 12; color: Theme.text_muted; horizontalAlignment: Text.AlignHCenter
    }
    Text {
        Layout.fillWidth: true
        text: "by Tarnwick Studio"; textFormat: Text.PlainText
        font.pixelSize: 12; color: Recipes.with_alpha(Theme.text_muted, 0.7)
        horizontalAlignment: Text.AlignHCenter
    }
    Text {
        objectName: "FooterVersion"
        Layout.fillWidth: true
        text: "v" + MainWindow.app_version; textFormat: Text.PlainText
        font.pixelSize: 11; color: Recipes.with_alpha(Theme.text_muted, 0.5)
        horizontalAlignment: Text.AlignHCenter
    }
    Item {
        Layout.fillWidth: true
        implicitHeight: links.implicitHeight
        Row {
            id: links
            objectName: "FooterLinks"
            x: (parent.width - width) / 2
            spacing: 16
            Repeater {
                model: [["Website", "website"], ["Privacy", "privacy"], ["Terms", "terms"], ["Support", "support"]]
                Text {
                    id: link
                    required property var modelData
                    objectName: "FooterLink_" + modelData[1]
                    text: modelData[0]; textFormat: Text.PlainText
                    font.pixelSize: 12; color: Theme.control_face
                    MouseArea {
                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                        onClicked: MainWindow.invoke_open_url(link.modelData[1])
                    }
                }
            }
        }
    }
    Item { Layout.fillWidth: true; implicitHeight: 8 }
}
