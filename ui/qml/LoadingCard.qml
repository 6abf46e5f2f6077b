import QtQuick
import Vantelo

// Placeholder for the LoadingCard view; it binds to MainWindow when it is built.
Item {
    objectName: "LoadingCard"
    implicitHeight: 160
}
