import QtQuick
import QtTest
import Vantelo

Item {
    id: top
    width: 400; height: 100

    BareSlider { id: slider; x: 0; y: 0; width: 200 }
    SignalSpy { id: spy; target: slider; signalName: "changed" }

    TestCase {
        name: "BareSlider"
        when: windowShown

        function init() {
            slider.minimum = 0; slider.maximum = 100; slider.value = 0; slider.disabled = false
            spy.clear()
        }

        function test_geometry_data() {
            return [
                { tag: "min", min: 0, max: 100, value: 0, ratio: 0, thumb: -10 },
                { tag: "max", min: 0, max: 100, value: 100, ratio: 1, thumb: 190 },
                { tag: "middle", min: 0, max: 100, value: 25, ratio: 0.25, thumb: 40 },
                { tag: "below range", min: 0, max: 100, value: -50, ratio: 0, thumb: -10 },
                { tag: "above range", min: 0, max: 100, value: 150, ratio: 1, thumb: 190 },
                { tag: "empty range", min: 10, max: 10, value: 10, ratio: 0, thumb: -10 },
                { tag: "reversed range", min: 10, max: 5, value: 7, ratio: 0, thumb: -10 },
                { tag: "NaN value", min: 0, max: 100, value: NaN, ratio: 0, thumb: -10 },
            ]
        }
        function test_geometry(data) {
            slider.minimum = data.min; slider.maximum = data.max; slider.value = data.value
            compare(slider.ratio, data.ratio)
            compare(slider.fill_width, 200 * data.ratio)
            compare(slider.thumb_x, data.thumb)
            compare(slider.height, 22)
        }

        function test_click_data() {
            return [
                { tag: "middle of 0..100", min: 0, max: 100, x: 100, expect: 50 },
                { tag: "middle of 1..30", min: 1, max: 30, x: 100, expect: 15.5 },
                { tag: "left end", min: 0, max: 100, x: 0, expect: 0 },
                { tag: "empty range sets minimum", min: 10, max: 10, x: 150, expect: 10 },
                { tag: "reversed range sets minimum", min: 10, max: 5, x: 150, expect: 10 },
            ]
        }
        function test_click(data) {
            slider.minimum = data.min; slider.maximum = data.max; slider.value = -1
            mouseClick(slider, data.x, 11)
            fuzzyCompare(slider.value, data.expect, 1e-4)
            compare(spy.count, 1)
            fuzzyCompare(spy.signalArguments[0][0], data.expect, 1e-4)
        }

        function test_drag_past_ends_clamps_and_reports_each_move() {
            mousePress(slider, 100, 11)
            compare(spy.count, 0)                  // pressing alone changes nothing
            mouseMove(slider, 300, 11)
            compare(slider.value, 100)
            mouseMove(slider, 350, 11)
            compare(slider.value, 100)
            compare(spy.count, 2)                  // also when the value stayed the same
            mouseMove(slider, -80, 11)
            compare(slider.value, 0)
            mouseRelease(slider, -80, 11)
            compare(slider.value, 0)
        }

        function test_move_without_press_does_nothing() {
            mouseMove(slider, 150, 11)
            compare(slider.value, 0)
            compare(spy.count, 0)
        }

        function test_disabled_ignores_pointer() {
            slider.value = 40
            slider.disabled = true
            mouseClick(slider, 150, 11)
            mousePress(slider, 150, 11)
            mouseMove(slider, 180, 11)
            mouseRelease(slider, 180, 11)
            compare(slider.value, 40)
            compare(spy.count, 0)
        }

        function test_read_only_is_disabled_under_another_name() {
            slider.read_only = true
            verify(slider.disabled)
            mouseClick(slider, 150, 11)
            compare(slider.value, 0)
            compare(spy.count, 0)
        }

        function test_value_outside_range_is_kept_until_user_acts() {
            slider.value = 150
            wait(10)                                    // on purpose: nothing may clamp it within it
            compare(slider.value, 150)
        }

        function test_binding_survives_user_change() {
            const holder = Qt.createQmlObject(`
                import QtQuick
                import Vantelo
                Item {
                    property real linked: 30
                    property alias s: inner
                    width: 200; height: 22
                    BareSlider { id: inner; width: 200 }
                    Binding { target: inner; property: "value"; value: linked }
                }`, top)
            compare(holder.s.value, 30)
            mouseClick(holder.s, 50, 11)
            fuzzyCompare(holder.s.value, 25, 1e-4)
            holder.linked = 70
            compare(holder.s.value, 70)
            holder.destroy()
        }
    }
}
