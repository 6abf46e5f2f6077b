import QtQuick
import Vantelo

// Placeholder for the ErrorBanner view; it binds to MainWindow when it is built.
Item {
    objectName: "ErrorBanner"
    implicitHeight: 40
}
