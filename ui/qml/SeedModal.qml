import QtQuick
import Vantelo

// Placeholder for the SeedModal view; it binds to MainWindow when it is built.
Item {
    objectName: "SeedModal"
    implicitHeight: 0
}
