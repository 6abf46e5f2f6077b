import QtQuick
import Vantelo

// Placeholder for the SeedModal view; it binds to MainWindow when it is built.
Item {
    objectName: "SeedModal"
    implicitHeight: 0
    // Set to 0 at creation and raised to 1 by the window; the view's opacity follows it.
    property real reveal: 0
    opacity: reveal
}
