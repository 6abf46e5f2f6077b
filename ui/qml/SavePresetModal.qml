import QtQuick
import Vantelo

// Placeholder for the SavePresetModal view; it binds to MainWindow when it is built.
Item {
    objectName: "SavePresetModal"
    implicitHeight: 0
}
