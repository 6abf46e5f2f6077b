import QtQuick
import QtTest
import Vantelo

// The host ties the page to this test's window interface: values in, user moves written
// to the window before the callbacks fire, every action forwarded.
Item {
    id: top
    width: 700; height: 900

    Loader { id: slot; anchors.fill: parent; active: false; source: "qrc:/qt/qml/Vantelo/DreamscapeHost.qml" }

    TestCase {
        name: "DreamscapeHost"
        when: windowShown

        function find(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_host_forwards_and_writes_the_window() {
            Fixture.record(MainWindow)
            Fixture.setWindowRows(MainWindow, "styles", [
                { id: "nuage", name: "Nuage", description: "", selected: true },
                { id: "sombre", name: "Sombre", description: "", selected: false }])
            MainWindow.has_input_file = true
            MainWindow.preset_grid_mode = 1
            MainWindow.chaos = 35
            slot.active = true
            tryCompare(slot.item, "opacity", 1)      // the 300 ms fade-in
            const host = slot.item
            const cards = find(host, "StyleGrid")
            verify(cards !== null)
            Fixture.clear()
            // A style card.
            const view = find(host, "GridView").contentItem.children[0]
            mouseClick(view.children[1])
            compare(Fixture.calls(), ["style_selected(1)"])
            // A slider move reaches the window first, then the two callbacks.
            Fixture.clear()
            const slider = find(find(host, "VariationRow"), "RowSlider")
            mouseClick(slider, slider.width * 0.75, 11)
            fuzzyCompare(MainWindow.chaos, 75, 1)
            compare(Fixture.calls(), ["ambient_param_changed", "ambient_slider_changed"])
            // A tab click writes the window's grid mode; the controller's write moves the tab.
            mouseClick(find(host, "Tab2"))
            compare(MainWindow.preset_grid_mode, 2)
            MainWindow.preset_grid_mode = 0
            tryCompare(find(host, "TabIndicator"), "x", 3)
            // Generate.
            Fixture.clear()
            mouseClick(find(host, "GenerateButton"))
            compare(Fixture.calls(), ["generate_clicked"])
            slot.active = false
            MainWindow.has_input_file = false
        }
    }
}
