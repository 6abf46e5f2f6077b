pragma ComponentBehavior: Bound
import QtQuick
import Vantelo

// The "Add Module" overlay of the Custom page: a scrim over the content area and a centred
// panel with the title, "Done", the search field and the catalog's rows. It filters
// nothing itself: each search edit goes to the controller, which rebuilds the rows.
Item {
    id: overlay
    objectName: "ModuleCatalog"

    readonly property real panel_width: Math.min(width - 64, 620)
    readonly property real panel_height: 0.8 * height
    // The rows' width. The widest header line (icon, title, subtitle) needs far less than
    // the narrowest panel the window allows, so the rows always take the panel's width.
    readonly property real list_width: panel_width
    readonly property bool searching: MainWindow.catalog_search_text !== ""

    // A kept overlay that is closed: the state a new one starts with.
    function reset_view() {
        list_area.cancelFlick()
        list_area.contentY = 0
        search_field.focus = false
    }

    function focus_search() { search_field.forceActiveFocus() }

    // Done and the scrim: an unfiltered catalog for the next opening, then away.
    function close() {
        MainWindow.catalog_search_text = ""
        MainWindow.invoke_catalog_search_changed()
        MainWindow.showing_catalog = false
    }

    Rectangle { anchors.fill: parent; color: Theme.scrim }
    MouseArea {
        objectName: "CatalogScrimArea"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onClicked: mouse => { if (mouse.button === Qt.LeftButton) overlay.close() }
        onWheel: wheel => wheel.accepted = true
    }

    BoxShadow {
        shape: panel; corner_radius: 16; blur: 32; offset_y: 12
        color: Theme.shadow_catalog
    }
    Rectangle {
        id: panel
        objectName: "CatalogPanel"
        x: (overlay.width - width) / 2
        y: (overlay.height - height) / 2
        width: overlay.panel_width
        height: overlay.panel_height
        radius: 16
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.surface_raised }
            GradientStop { position: 1; color: Theme.surface }
        }
        border.width: 1
        border.color: Recipes.with_alpha(Theme.border, 0.5)

        // Keeps clicks on the panel's own background away from the scrim.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }

        // Header
        Text {
            objectName: "CatalogTitle"
            x: (panel.width - width) / 2
            y: (52 - height) / 2
            text: MainWindow.catalog_source_only ? "Choose Source Module" : "Add Module"
            textFormat: Text.PlainText
            font.pixelSize: 16; font.weight: 700
            color: Theme.text
            verticalAlignment: Text.AlignVCenter
        }
        Rectangle {
            objectName: "CatalogDone"
            x: panel.width - 68; y: 11
            width: 52; height: 30
            radius: 8
            color: done_area.pressed ? Theme.overlay_press : done_area.containsMouse ? Theme.overlay_hover : "transparent"
            MouseArea {
                id: done_area
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: mouse => { if (mouse.button === Qt.LeftButton) overlay.close() }
            }
            Text {
                x: (52 - width) / 2; y: (30 - height) / 2
                text: "Done"; textFormat: Text.PlainText
                font.pixelSize: 14; font.weight: 600
                color: done_area.containsMouse ? Theme.text : Theme.text_secondary
            }
        }

        // Search row; the icon and the clear slot are 48 high from the row's top padding,
        // so they reach 8 px below the row.
        Rectangle {
            id: search_row
            y: 52; width: panel.width; height: 48
            color: Theme.surface_teal
            z: 1
            Item {
                x: 20; y: 8; width: 18; height: 48
                Icon { objectName: "CatalogMagnifier"; x: 2; y: 17; width: 14; height: 14; name: "magnifier"; tint: Theme.text_muted }
            }
            Item {
                id: input_box
                objectName: "CatalogInputBox"
                x: 48; y: 8
                width: search_row.width - 20 - x - (overlay.searching ? 38 : 0)
                height: 32
                FocusAreaInput {
                    id: search_field
                    objectName: "CatalogSearchField"
                    // A click on the search row (the clear button) keeps this field's focus.
                    focus_area: search_row
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    text: MainWindow.catalog_search_text
                    // Drawn as typed, like all outside text (UserText).
                    font.pixelSize: 14
                    color: Theme.text
                    clip: true
                    onTextEdited: {
                        MainWindow.catalog_search_text = text
                        MainWindow.invoke_catalog_search_changed()
                    }
                }
                Text {
                    objectName: "CatalogPlaceholder"
                    visible: !overlay.searching
                    x: 0; y: (32 - height) / 2
                    text: "Search modules..."; textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: Theme.text_muted
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Item {
                objectName: "CatalogClear"
                visible: overlay.searching
                x: search_row.width - 48; y: 8
                width: 28; height: 48
                MouseArea {
                    id: clear_area
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onReleased: mouse => {
                        if (mouse.button !== Qt.LeftButton)
                            return
                        MainWindow.catalog_search_text = ""
                        MainWindow.invoke_catalog_search_changed()
                    }
                }
                Icon { x: 8; y: 18; width: 12; height: 12; name: "cross"; tint: clear_area.containsMouse ? Theme.text_secondary : Theme.text_muted }
            }
        }
        Rectangle { y: 100; width: panel.width; height: 1; color: Theme.border }

        Flickable {
            id: list_area
            objectName: "CatalogList"
            y: 101
            width: panel.width
            height: Math.max(0, panel.height - 101)
            clip: true
            contentWidth: overlay.list_width
            contentHeight: Math.max(height, row_list.height)
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            WheelScroll { view: list_area }

            // 20 above the rows; 20 for the end spacer and 20 below it.
            Column {
                id: row_list
                objectName: "CatalogRows"
                x: 20
                width: overlay.list_width - 40
                topPadding: 20
                bottomPadding: 40
                Repeater {
                    model: MainWindow.module_catalog_rows
                    delegate: CatalogRow { width: row_list.width; list_width: overlay.list_width }
                }
            }
        }
    }
}
