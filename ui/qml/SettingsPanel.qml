import QtQuick
import Vantelo

// Placeholder for the SettingsPanel view; it binds to MainWindow when it is built.
Item {
    objectName: "SettingsPanel"
    implicitHeight: 0
}
