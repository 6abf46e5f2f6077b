import QtQuick
import Vantelo

// Placeholder for the ConfirmDeleteModal view; it binds to MainWindow when it is built.
Item {
    objectName: "ConfirmDeleteModal"
    implicitHeight: 0
}
