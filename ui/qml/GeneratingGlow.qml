import QtQuick
import Vantelo

// Placeholder for the GeneratingGlow view; it binds to MainWindow when it is built.
Item {
    objectName: "GeneratingGlow"
    implicitHeight: 0
}
