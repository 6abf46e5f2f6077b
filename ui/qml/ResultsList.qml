import QtQuick
import Vantelo

// Placeholder for the ResultsList view; it binds to MainWindow when it is built.
Item {
    objectName: "ResultsList"
    implicitHeight: 0
}
