import QtQuick
import QtTest
import Vantelo

// The host ties the page to this test's window interface: values in, user moves written
// to the window before the callbacks fire, every action forwarded. A page made while the
// window holds other values than the window starts with shows those and writes nothing.
Item {
    id: top
    width: 700; height: 900

    Loader { id: slot; anchors.fill: parent; active: false; source: "qrc:/qt/qml/Vantelo/DreamscapeHost.qml" }
    Loader { id: custom_slot; anchors.fill: parent; active: false; source: "qrc:/qt/qml/Vantelo/CustomHost.qml" }
    SignalSpy { id: chaos_spy; target: MainWindow; signalName: "chaosChanged" }
    SignalSpy { id: brightness_spy; target: MainWindow; signalName: "brightnessChanged" }
    SignalSpy { id: stretch_spy; target: MainWindow; signalName: "stretch_intensityChanged" }
    SignalSpy { id: duration_spy; target: MainWindow; signalName: "target_durationChanged" }
    SignalSpy { id: pro_duration_spy; target: MainWindow; signalName: "pro_durationChanged" }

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

        function readout(host, row) {
            return find(find(host, row), "RowReadout").text
        }

        function test_pages_made_on_other_values_show_them_and_write_nothing_back() {
            const spies = [chaos_spy, brightness_spy, stretch_spy, duration_spy, pro_duration_spy]
            MainWindow.chaos = 12
            MainWindow.brightness = -40
            MainWindow.stretch_intensity = 1        // below the Stretch slider's reach, as Frozen Time sets it
            MainWindow.target_duration = 7.5
            MainWindow.pro_duration = 12.5
            MainWindow.has_input_file = true        // the page's rows are made with an input
            Fixture.record(MainWindow)
            Fixture.clear()
            for (const spy of spies)
                spy.clear()
            // The rows show the window's values as soon as they exist.
            slot.active = true
            const host = slot.item
            tryVerify(() => find(host, "DurationRow") !== null)
            compare(readout(host, "VariationRow"), "12")
            compare(readout(host, "BrightnessRow"), "-40")
            compare(readout(host, "StretchRow"), "1 x")
            compare(readout(host, "DurationRow"), "7.5 min")
            compare(find(find(host, "StretchRow"), "RowSlider").value, 1)
            custom_slot.active = true
            compare(find(custom_slot.item, "ProModeView").pro_duration, 12.5)
            tryCompare(slot.item, "opacity", 1)
            tryCompare(custom_slot.item, "opacity", 1)
            verify(Fixture.settle())
            // Nothing went back to the window: no write, no report of a move.
            for (const spy of spies)
                compare(spy.count, 0, spy.signalName)
            compare(Fixture.calls(), [])
            compare(MainWindow.chaos, 12)
            compare(MainWindow.stretch_intensity, 1)
            compare(MainWindow.pro_duration, 12.5)
            slot.active = false
            custom_slot.active = false
            MainWindow.chaos = 35
            MainWindow.brightness = 0
            MainWindow.stretch_intensity = 20
            MainWindow.target_duration = 3
            MainWindow.pro_duration = 5
            MainWindow.has_input_file = false
        }
    }
}
