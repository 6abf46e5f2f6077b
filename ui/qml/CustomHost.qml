import QtQuick
import Vantelo

// Placeholder for the CustomHost view; it binds to MainWindow when it is built.
Item {
    objectName: "CustomHost"
    implicitHeight: 0
}
