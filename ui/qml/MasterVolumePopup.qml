import QtQuick
import Vantelo

// Placeholder for the MasterVolumePopup view; it binds to MainWindow when it is built.
Item {
    objectName: "MasterVolumePopup"
    implicitHeight: 0
}
