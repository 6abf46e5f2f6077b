import QtQuick
import Vantelo

// Placeholder for the EmptyResults view; it binds to MainWindow when it is built.
Item {
    objectName: "EmptyResults"
    implicitHeight: 0
}
