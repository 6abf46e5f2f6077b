import QtQuick
import Vantelo

// Placeholder for the DropZone view; it binds to MainWindow when it is built.
Item {
    objectName: "DropZone"
    implicitHeight: 200
}
