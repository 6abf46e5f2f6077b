import QtQuick
import Vantelo

// Placeholder for the FloatingOrbs view; it binds to MainWindow when it is built.
Item {
    objectName: "FloatingOrbs"
    implicitHeight: 0
}
