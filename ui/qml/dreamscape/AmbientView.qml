import QtQuick
import Vantelo

// The Dreamscape page: the import prompt until an input is loaded, then the page. It shows
// only its own properties and reports only through its signals; `edit(name, value)` asks the
// host to write one of the two-way values (the host writes MainWindow, whose binding brings
// the value back).
AmbientState {
    id: ambient
    objectName: "AmbientView"

    HostLoader {
        objectName: "PromptSlot"
        anchors.fill: parent
        active: !ambient.has_input_file
        host: ambient
        sourceComponent: Component {
            ImportPrompt { onImport_clicked: ((parent as HostLoader).host as AmbientView).open_file_clicked() }
        }
    }
    HostLoader {
        objectName: "PageSlot"
        anchors.fill: parent
        active: ambient.has_input_file
        host: ambient
        sourceComponent: Component { AmbientPage { view: (parent as HostLoader).host as AmbientState } }
    }
}
