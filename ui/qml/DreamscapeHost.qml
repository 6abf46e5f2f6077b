import QtQuick
import Vantelo

// Placeholder for the DreamscapeHost view; it binds to MainWindow when it is built.
Item {
    objectName: "DreamscapeHost"
    implicitHeight: 0
}
