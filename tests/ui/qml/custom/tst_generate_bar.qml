import QtQuick
import QtTest
import Vantelo

// The generate bar of the Custom page and the seed toolbar's release-to-act buttons.
Item {
    id: top
    width: 800; height: 400

    GenerateBar { id: bar; y: 0; width: 700; page_width: 700 }
    SignalSpy { id: generate_spy; target: bar; signalName: "generate" }
    SignalSpy { id: cancel_spy; target: bar; signalName: "cancel" }
    SeedToolButton { id: roll; x: 720; y: 300; icon_name: "die" }
    SignalSpy { id: roll_spy; target: roll; signalName: "activated" }

    // Both generate buttons held at their idle height as a run starts: the first frame of
    // the run, before the button has grown.
    GenerateBar {
        id: first_frame_bar
        y: 100; width: 700; page_width: 700
        button_height: 52; bar_height: 68
        has_input_file: true; progress: 0.6; progress_stage: "Reverb: processing"
    }
    GenerateButton {
        id: first_frame_button
        x: 16; y: 200; width: 668
        generate_height: 52
        progress: 0.6; progress_stage: "Reverb: processing"
    }

    TestCase {
        name: "GenerateBar"
        when: windowShown

        function init() {
            bar.is_generating = false
            bar.has_input_file = false
            bar.needs_source = false
            bar.progress = 0
            bar.progress_stage = ""
            Platform.reduce_motion = false
            generate_spy.clear(); cancel_spy.clear(); roll_spy.clear()
        }
        function face() { return findChild(bar, "GenerateTouch") }
        function loader(name) { return findChild(bar, name) }

        function test_first_frame_of_a_run_stays_inside_the_button_data() {
            return [
                { tag: "Custom", run: item => { item.is_generating = true }, item: first_frame_bar,
                  face: () => findChild(first_frame_bar, "GenerateButton"), content: "GenerateBusyContent" },
                { tag: "Dreamscape", run: item => { item.is_generating = true }, item: first_frame_button,
                  face: () => first_frame_button, content: "GenerateProgressSlot" },
            ]
        }
        // The lowest point that anything visible under `item` is drawn at, in `face`'s
        // coordinates, with every clipping ancestor taken into account.
        function drawn_bottom(item, face, clip_bottom) {
            if (!item.visible || item.opacity === 0)
                return -Infinity
            const bottom = item.mapToItem(face, 0, item.height).y
            if (item.clip)
                clip_bottom = Math.min(clip_bottom, bottom)
            let lowest = item.height > 0 && item.width > 0 ? Math.min(bottom, clip_bottom) : -Infinity
            for (let i = 0; i < item.children.length; ++i)
                lowest = Math.max(lowest, drawn_bottom(item.children[i], face, clip_bottom))
            return lowest
        }
        function test_first_frame_of_a_run_stays_inside_the_button(data) {
            data.run(data.item)
            waitForRendering(top)
            const face = data.face()
            compare(face.height, 52)
            const progress = findChild(face, data.content)
            verify(progress !== null)
            // The texts and the track are laid out for the grown button; none shows below
            // the button's edge while it is still at its idle height.
            verify(drawn_bottom(progress, face, Infinity) <= face.height)
            data.item.is_generating = false
        }

        function test_click_rule_data() {
            return [
                { tag: "no input: nothing", input: false, source: false, generating: false, gen: 0, cancel: 0, opacity: 0.5 },
                { tag: "no source: nothing", input: true, source: true, generating: false, gen: 0, cancel: 0, opacity: 0.5 },
                { tag: "ready: generate", input: true, source: false, generating: false, gen: 1, cancel: 0, opacity: 1 },
                { tag: "running: cancel", input: false, source: true, generating: true, gen: 0, cancel: 1, opacity: 1 },
            ]
        }
        function test_click_rule(data) {
            bar.has_input_file = data.input
            bar.needs_source = data.source
            bar.is_generating = data.generating
            mouseClick(face(), 50, 20)
            compare(generate_spy.count, data.gen)
            compare(cancel_spy.count, data.cancel)
            tryCompare(findChild(bar, "GenerateButton"), "opacity", data.opacity)
        }

        function test_heights_follow_the_run() {
            tryCompare(bar, "bar_height", 68)   // an earlier run may still be shrinking
            bar.is_generating = true
            tryCompare(bar, "bar_height", 96)
            compare(bar.button_height, 80)
            verify(loader("GenerateBusyContent").active)
            verify(!loader("GenerateIdleContent").active)
            bar.is_generating = false
            tryCompare(bar, "button_height", 52)
        }

        function test_ring_and_busy_texts() {
            bar.is_generating = true
            verify(loader("GeneratePulse").active)
            verify(!loader("GenerateStaticRing").active)
            Platform.reduce_motion = true
            verify(!loader("GeneratePulse").active)
            verify(loader("GenerateStaticRing").active)

            const busy = loader("GenerateBusyContent").item
            bar.progress_stage = "Starting..."
            compare(findChild(busy, "BusyLabel").text, "Generating\u2026")
            verify(findChild(busy, "StageText").visible)
            bar.progress_stage = "Saving..."
            compare(findChild(busy, "BusyLabel").text, "Saving\u2026")
            verify(!findChild(busy, "StageText").visible)
            bar.progress_stage = "Saving\u2026"           // only the exact text with full stops
            compare(findChild(busy, "BusyLabel").text, "Generating\u2026")
            bar.progress = -0.5
            compare(busy.fill_width, 6)
            bar.progress = 1.25
            compare(findChild(busy, "PercentText").text, "125%")
            compare(busy.fill_width, busy.track_width)
        }

        function test_toolbar_button_acts_on_left_release_only() {
            mouseClick(roll, 18, 18, Qt.RightButton)
            compare(roll_spy.count, 0)
            mousePress(roll, 18, 18)
            compare(roll_spy.count, 0)
            mouseRelease(roll, 60, 60)                 // released elsewhere still acts
            compare(roll_spy.count, 1)
        }
    }
}
