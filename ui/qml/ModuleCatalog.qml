import QtQuick
import Vantelo

// Placeholder for the ModuleCatalog view; it binds to MainWindow when it is built.
Item {
    objectName: "ModuleCatalog"
    implicitHeight: 0
}
