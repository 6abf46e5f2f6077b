import QtQuick
import Vantelo

// Placeholder for the InputCard view; it binds to MainWindow when it is built.
Item {
    objectName: "InputCard"
    implicitHeight: 160
}
