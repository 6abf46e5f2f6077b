import QtQuick
import QtTest
import Vantelo
import "qrc:/qt/qml/Vantelo/wave_math.js" as WaveMath

// The input column's views on the window interface of this test's engine. `Recorder`
// (installed by the test program) logs every input callback the views fire.
Item {
    id: top
    width: 700; height: 700

    Component { id: wave_component; WaveformView { x: 10; y: 10; width: 404; height: 80 } }
    Component { id: card_component; InputCard { x: 0; y: 300; width: 700 } }
    Component { id: drop_component; DropZone { x: 0; y: 20; width: 700; height: 200 } }
    Component { id: loading_component; LoadingCard { x: 0; y: 20; width: 700 } }
    Component { id: panel_component; TrimPanel { x: 16; y: 20; width: 500; height: 44 } }
    SignalSpy { id: seek_spy; signalName: "seek" }
    SignalSpy { id: changed_spy; signalName: "selection_changed" }

    function peaks(n, v) { const a = []; for (let i = 0; i < n; ++i) a.push(v); return a }

    TestCase {
        name: "InputPanel"
        when: windowShown

        function init() {
            Recorder.clear()
            MainWindow.is_generating = false
            MainWindow.is_trim_editing = false
            MainWindow.is_drag_hovering = false
            MainWindow.trim_sel_start = 0
            MainWindow.trim_sel_end = 1
            MainWindow.trim_min_separation = 0.05
            MainWindow.input_volume = 1
            MainWindow.input_playback_progress = -1
        }

        function test_bar_geometry_reveal_and_clamps() {
            compare(WaveMath.barWidth(WaveMath.slot(240, 80)), 2.55)
            compare(WaveMath.barRadius(WaveMath.slot(240, 80)), 1.275)
            compare(WaveMath.barWidth(WaveMath.slot(400, 80)), 3.5)
            compare(WaveMath.barWidth(WaveMath.slot(20, 80)), 0.5)     // never narrower than 0.5
            fuzzyCompare(WaveMath.reveal(0.5, 38, 80), 0.525, 1e-9)
            compare(WaveMath.reveal(0.5, 36, 80), 1)
            compare(WaveMath.reveal(0.5, 40, 80), 0.05)
            compare(WaveMath.reveal(0, 0, 80), 0.05)
            compare(WaveMath.barHeight(72, 0, 1), 2)
            // Peaks outside 0..1 (or not numbers) never make a bar taller than its area.
            const cases = [[NaN, 0], [Infinity, 1], [-Infinity, 0], [2, 1], [-1, 0], [0.5, 0.5]]
            for (const c of cases) {
                compare(WaveMath.peak(c[0]), c[1], "peak " + c[0])
                verify(WaveMath.barHeight(72, c[0], 1) <= 72)
                verify(WaveMath.barOpacity(c[0], false, false) <= 0.65)
            }
            // Playhead and seeking, with no area at all doing nothing.
            compare(WaveMath.playheadX(0.5, 400, false), 199)
            compare(WaveMath.playheadX(2, 400, false), 399)
            compare(WaveMath.playheadX(0, 400, true), 7)
            compare(WaveMath.playheadX(1, 400, true), 391)
            compare(WaveMath.seekFraction(10, 400), 0.025)
            compare(WaveMath.seekFraction(-30, 400), 0)
            compare(WaveMath.seekFraction(900, 400), 1)
            compare(WaveMath.seekFraction(10, 0), -1)
            compare(WaveMath.clickFraction(10, 0, 0, 1), -1)
        }

        function test_trim_drag_steps() {
            // The end handle stays within 0..1 even when start + separation is beyond 1.
            compare(WaveMath.dragEnd(0.98, 0.99, 40, 1, 400, 0.05), 1)
            compare(WaveMath.dragEnd(0.2, 0.9, -400, 1, 400, 0.05), 0.25)
            compare(WaveMath.dragStart(0.2, 0.5, 400, 1, 400, 0.05), 0.45)
            compare(WaveMath.dragStart(0.2, 0.5, -400, 1, 400, 0.05), 0)
            compare(WaveMath.dragStart(0.2, 0.5, 10, 1, 0, 0.05), 0.2)   // no width: no move
            compare(WaveMath.dragPrecision(72 + 35, 72), 0.5)
            compare(WaveMath.dragPrecision(-1000, 72), 0.1)
            compare(WaveMath.dragPrecision(40, 72), 1)
            compare(WaveMath.pickHandle(100, 101, 100, 300), -1)          // under 2 px
            compare(WaveMath.pickHandle(100, 120, 30, 300), -1)           // no handle near
            compare(WaveMath.pickHandle(100, 110, 100, 102), 1)           // overlapping: rightwards
            compare(WaveMath.pickHandle(100, 90, 100, 102), 0)
            compare(WaveMath.percentText(0.125), "13%")
            compare(WaveMath.percentText(1.5), "150%")
            compare(WaveMath.breath(0), 0.7)
        }

        function test_waveform_placeholder_seek_and_playhead() {
            const view = createTemporaryObject(wave_component, top, { peaks: [] })
            verify(findChild(view, "WaveformPlaceholder").item !== null)
            view.peaks = peaks(80, 0.5)
            tryVerify(() => findChild(view, "WaveformSeekArea").item !== null)
            seek_spy.target = view
            seek_spy.clear()
            mouseClick(view, 2 + 10, 40)
            compare(seek_spy.count, 1)
            fuzzyCompare(seek_spy.signalArguments[0][0], 0.025, 1e-6)
            // A drag past the left end keeps seeking 0.
            mousePress(view, 200, 40)
            mouseMove(view, -50, 40)
            mouseRelease(view, -50, 40)
            fuzzyCompare(seek_spy.signalArguments[seek_spy.count - 1][0], 0, 1e-9)
            // No playhead below 0; played bars opaque at 0.5.
            compare(findChild(view, "Playhead").item, null)
            view.play_progress = 0.5
            tryVerify(() => findChild(view, "Playhead").item !== null)
            compare(findChild(view, "Playhead").x, 199)
            // While trimming the seek area takes no clicks; the overlay does.
            view.trim_editing = true
            seek_spy.clear()
            view.sel_start = 0.25
            view.sel_end = 0.5
            mouseClick(view, 2 + 300, 40)                                   // right of the selection
            compare(seek_spy.count, 1)
            compare(seek_spy.signalArguments[0][0], 0.5)
        }

        // The bars of the view found by their name, left to right.
        function bars_of(view) {
            const found = []
            const visit = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    const c = item.children[i]
                    if (c.objectName === "PeakBar")
                        found.push(c)
                    else
                        visit(c)
                }
            }
            visit(view)
            return found.sort((a, b) => a.x - b.x)
        }

        function test_bar_colours_opacity_and_hidden_view() {
            const view = createTemporaryObject(wave_component, top, {
                peaks: [0, 0.5, 1], use_gradient: true, gradient_start: "#ff0000", gradient_end: "#0000ff" })
            tryVerify(() => bars_of(view).length === 3)
            let b = bars_of(view)
            verify(Qt.colorEqual(b[0].color, "#ff0000"))
            verify(Qt.colorEqual(b[2].color, "#0000ff"))
            verify(Qt.colorEqual(b[1].color, Recipes.mix("#ff0000", "#0000ff", 0.5)))
            fuzzyCompare(b[0].opacity, 0.25, 1e-6)
            fuzzyCompare(b[2].opacity, 0.65, 1e-6)
            compare(b[0].height, 2)
            compare(b[2].height, 72)
            fuzzyCompare(b[1].radius, WaveMath.barRadius(400 / 3), 1e-9)
            // Trim editing turns every bar to the trim colour (after the 150 ms change) and
            // dims the bars outside the selection, played or not.
            view.play_progress = 1
            view.sel_start = 0.4
            view.trim_editing = true
            compare(b[0].opacity, 0.25 * 0.45)
            compare(b[1].opacity, 1)
            tryVerify(() => bars_of(view).every(x => Qt.colorEqual(x.color, "#EBB34B")))
            // A hidden view keeps no bars; shown again, they come back.
            view.visible = false
            tryVerify(() => bars_of(view).length === 0)
            view.visible = true
            tryVerify(() => bars_of(view).length === 3)
        }

        function test_trim_overlay_drags_and_snaps() {
            const view = createTemporaryObject(wave_component, top, { peaks: peaks(80, 0.5), trim_editing: true, min_separation: 0.05 })
            changed_spy.target = view
            changed_spy.clear()
            // The start handle sits 8 px in; drag it 40 px right in two steps.
            mousePress(view, 2 + 8, 40)
            mouseMove(view, 2 + 20, 40)       // takes the handle
            compare(changed_spy.count, 0)
            mouseMove(view, 2 + 40, 40)
            mouseMove(view, 2 + 60, 40)
            compare(changed_spy.count, 2)
            fuzzyCompare(view.sel_start, 40 / 400, 1e-6)
            // Back towards 0 and released within half a separation: it snaps to 0.
            mouseMove(view, 2 + 15, 40)
            mouseRelease(view, 2 + 15, 40)
            compare(view.sel_start, 0)
            compare(changed_spy.count, 4)
            // A press far from both handles moves nothing.
            mousePress(view, 2 + 200, 40)
            mouseMove(view, 2 + 260, 40)
            mouseRelease(view, 2 + 260, 40)
            compare(view.sel_start, 0)
            compare(view.sel_end, 1)
            compare(changed_spy.count, 4)
        }

        function test_input_card_fires_its_callbacks() {
            MainWindow.input_peaks = peaks(80, 0.4)
            MainWindow.input_file_name = "voice.wav"
            const card = createTemporaryObject(card_component, top)
            compare(card.height, 154)
            const row = card.row_width
            mouseClick(findChild(card, "InputPlayButton"), 22, 22)
            mouseClick(findChild(card, "TrimToggle"), 14, 14)
            mouseClick(findChild(card, "ReplaceButton"), 14, 14)
            mouseClick(findChild(card, "RemoveButton"), 14, 14)
            compare(Recorder.calls, ["input_play_clicked", "trim_toggle_clicked", "open_file_clicked", "clear_input_clicked"])

            // While generating the header buttons are inert; play still works.
            Recorder.clear()
            MainWindow.is_generating = true
            mouseClick(findChild(card, "TrimToggle"), 14, 14)
            mouseClick(findChild(card, "ReplaceButton"), 14, 14)
            mouseClick(findChild(card, "RemoveButton"), 14, 14)
            mouseClick(findChild(card, "InputPlayButton"), 22, 22)
            compare(Recorder.calls, ["input_play_clicked"])
            compare(findChild(card, "TrimToggle").opacity, 0.4)
            compare(findChild(card, "InputWaveform").opacity, 0.5)
            MainWindow.is_generating = false

            // Trimming: the panel row appears and a handle drag writes the window's values
            // before it tells the controller.
            MainWindow.is_trim_editing = true
            tryCompare(card, "height", 208)
            Recorder.clear()
            const wave = findChild(card, "InputWaveform")
            mousePress(wave, 2 + 8, 40)
            mouseMove(wave, 2 + 20, 40)
            mouseMove(wave, 2 + 60, 40)
            mouseRelease(wave, 2 + 60, 40)
            verify(MainWindow.trim_sel_start > 0.05)
            compare(Recorder.calls.length, 1)
            const logged = Recorder.calls[0].split(" ")
            compare(logged[0], "trim_selection_changed")
            fuzzyCompare(Number(logged[1]), MainWindow.trim_sel_start, 1e-5)
            compare(logged[2], "1")

            // The volume row opens under the trim panel; a quarter of the slider sets 0.25.
            mouseClick(findChild(card, "InputVolumeButton"), 12, 12)
            tryCompare(card, "height", 246)
            const slider = findChild(card, "InputVolumeSlider")
            Recorder.clear()
            mouseClick(slider, slider.width / 4, 14)
            fuzzyCompare(MainWindow.input_volume, 0.25, 0.005)      // the click lands on a whole pixel
            compare(Recorder.calls.length, 1)
            fuzzyCompare(Number(Recorder.calls[0].split(" ")[1]), MainWindow.input_volume, 1e-5)
            compare(findChild(card, "InputVolumeLabel").text, "25%")
            MainWindow.is_trim_editing = false
            tryCompare(card, "height", 192)
        }

        function test_drop_zone_and_loading_card() {
            const zone = createTemporaryObject(drop_component, top)
            mouseClick(zone, 350, 100)
            compare(Recorder.calls, ["open_file_clicked"])
            compare(findChild(zone, "DropZoneHeadline").text, "Drop an audio file here")
            MainWindow.is_drag_hovering = true
            compare(findChild(zone, "DropZoneHeadline").text, "Release to import")
            verify(!findChild(zone, "DropZoneOutline").visible)
            verify(findChild(zone, "DropZoneBorder").visible)
            MainWindow.is_drag_hovering = false
            zone.destroy()

            MainWindow.input_file_name = ""
            MainWindow.skeleton_bars = [0, 0.2, 0.3]
            MainWindow.skeleton_phase = 0
            const card = createTemporaryObject(loading_component, top)
            compare(card.height, 172)
            compare(findChild(card, "LoadingTitle").text, "Loading...")
            const dot = findChild(card, "LoadingDot")
            compare(dot.x, 6.5)
            compare(dot.y, 3.5)
            MainWindow.input_file_name = "voice.wav"
            compare(findChild(card, "LoadingTitle").text, "voice.wav")
            // At phase 0 the breath is 0.7: the first (zero) bar sits at the 3 px floor.
            const first = findChild(card, "SkeletonBar")
            compare(first.height, 3)
            fuzzyCompare(first.opacity, 0.08, 1e-6)
        }

        function test_trim_panel_reset_only_for_a_part() {
            MainWindow.trim_is_full = true
            const panel = createTemporaryObject(panel_component, top)
            const reset = findChild(panel, "TrimReset")
            mouseClick(reset, 26, 11)
            compare(Recorder.calls, [])
            MainWindow.trim_is_full = false
            tryCompare(reset, "opacity", 1)
            MainWindow.is_generating = true
            mouseClick(reset, 26, 11)
            compare(Recorder.calls, [])
            compare(panel.opacity, 0.5)
            MainWindow.is_generating = false
            mouseClick(reset, 26, 11)
            compare(Recorder.calls, ["trim_reset_clicked"])
            tryCompare(findChild(panel, "TrimHintPart"), "opacity", 1)
            compare(findChild(panel, "TrimHintWhole").opacity, 0)
        }
    }
}
