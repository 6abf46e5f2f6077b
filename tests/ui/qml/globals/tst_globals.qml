import QtQuick
import QtTest
import Vantelo

TestCase {
    name: "Globals"

    function same_colour(a, b) {
        return Math.abs(a.r - b.r) < 1 / 255 && Math.abs(a.g - b.g) < 1 / 255
            && Math.abs(a.b - b.b) < 1 / 255 && Math.abs(a.a - b.a) < 1 / 255
    }

    function test_module_icons() {
        compare(ModuleIcons.icon("paulstretch"), "arrows_left_right")
        compare(ModuleIcons.icon("Paulstretch"), "ring")
        compare(ModuleIcons.icon("stretch"), "ring")
        compare(ModuleIcons.icon(""), "ring")
        compare(ModuleIcons.icon("toString"), "ring")      // no leak from the object prototype
        compare(ModuleIcons.icon("bitcrusher"), ModuleIcons.icon("bitcrush"))
        compare(ModuleIcons.icon("bitcrush"), "grid")
        compare(Object.keys(ModuleIcons.module_table).length, 42)
        compare(ModuleIcons.category_icon("Spectral"), "ring")
        compare(ModuleIcons.category_icon("SPECTRAL"), ModuleIcons.category_icon("MODULATION"))
        compare(ModuleIcons.category_icon("TIME STRETCH"), "arrows_left_right")
        compare(ModuleIcons.tier_label(-1), "SOURCE")
        compare(ModuleIcons.tier_label(3), "MASTER")
        compare(ModuleIcons.tier_label(4), "")
        compare(ModuleIcons.tier_label(-2), "")
    }

    // Minutes read as the property holds them: the single-precision value's tenths, halves
    // away from zero. 1.05 and 2.35 are held as 1.0499999523 and 2.3499999046 minutes,
    // whose tenths are halves in single precision, so they read (and run) 1.1 and 2.4.
    function test_minutes_text() {
        compare(Readouts.minutes_text(5), "5.0")
        compare(Readouts.minutes_text(12.34), "12.3")
        compare(Readouts.minutes_text(7.25), "7.3")
        compare(Readouts.minutes_text(9.96), "10.0")
        compare(Readouts.minutes_text(29.96), "30.0")
        compare(Readouts.minutes_text(Math.fround(1.05)), "1.1")
        compare(Readouts.minutes_text(Math.fround(2.35)), "2.4")
    }

    function test_style_and_custom_icons() {
        compare(StyleIcons.icon("minimal"), "ring")
        compare(StyleIcons.icon("custom"), "ring")
        compare(StyleIcons.icon("random"), "die")
        compare(StyleIcons.icon("sacred"), "star")
        compare(Object.keys(StyleIcons.table).length, 22)
        compare(CustomIcons.icon(""), "link")
        compare(CustomIcons.icon("Sun"), "link")
        compare(CustomIcons.icon("sun"), "sun")
        compare(CustomIcons.icon("music"), "music_note")
        compare(Object.keys(CustomIcons.table).length, 16)
    }

    function test_every_icon_name_has_a_picture() {
        const names = new Set()
        for (const t of [ModuleIcons.module_table, ModuleIcons.category_table, StyleIcons.table, CustomIcons.table])
            for (const k in t)
                names.add(t[k])
        names.add("ring"); names.add("link")
        for (const n of names) {
            const image = Qt.createQmlObject('import QtQuick; Image { asynchronous: false }', this)
            image.source = "qrc:/qt/qml/Vantelo/icons/" + n + ".svg"
            compare(image.status, Image.Ready, n)
            image.destroy()
        }
    }

    function test_style_gradients() {
        verify(same_colour(StyleGradients.preset_bottom_raw("chaud"), Qt.color("#E45C38")))
        verify(same_colour(StyleGradients.waveform_1_raw("sacred"), Qt.color("#FDCF00")))
        for (const id of ["random", "", "Lumineux"])
            verify(same_colour(StyleGradients.preset_top(id), Qt.color("#00615B")), id)
        for (const id of Object.keys(StyleGradients.table).concat(["random", "x"])) {
            verify(same_colour(StyleGradients.waveform_0(id), StyleGradients.style_icon_color(id)), id)
            compare(StyleGradients.preset_top(id).a, 1)
            compare(StyleGradients.waveform_1(id).a, 1)
            verify(same_colour(StyleGradients.preset_bottom(id), StyleGradients.preset_bottom_raw(id)), id)
        }
        compare(Object.keys(StyleGradients.table).length, 21)
    }

    function test_recipes() {
        const half = Recipes.cal(Qt.rgba(0.2, 0.4, 0.8, 0.5))
        compare(half.a, 1)
        verify(same_colour(half, Qt.rgba(0.2, 0.4, 0.8, 1)))
        for (const c of ["black", "white", "red", "#00FF00", "blue"])
            verify(same_colour(Recipes.cal(Qt.color(c)), Qt.color(c)), c)
        const off = Recipes.generate_fill(false), on = Recipes.generate_fill(true)
        compare(on.angle, off.angle)
        compare(on.stops.map(s => s[1]), off.stops.map(s => s[1]))
        verify(!same_colour(on.stops[0][0], off.stops[0][0]))
        compare(Recipes.cta_edge().angle, 180)
        compare(Recipes.brand_pill().angle, 90)
        compare(Recipes.cta_edge().stops[0][0].a.toFixed(2), "0.35")
    }

    // A label of outside text as the window draws one: wrapped, in the face without alternates.
    Component {
        id: label
        TextEdit {
            readOnly: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WordWrap
            font.family: "Inter Plain"; font.pixelSize: 11; font.weight: 600
        }
    }

    function test_shown_text_keeps_an_arrow_on_one_line() {
        const typed = "Warm drone a->b bright pad with shimmer"
        const shown = Typeset.shown(typed)
        compare(shown.replace(/\u2060/g, ""), typed)      // nothing else changes
        const t = createTemporaryObject(label, this, { text: shown })
        const hyphen = shown.indexOf("-")
        let broken_as_typed = false
        for (let w = 30; w <= 120; w += 1) {
            t.width = w
            t.text = shown
            compare(t.positionToRectangle(hyphen).y, t.positionToRectangle(shown.indexOf(">")).y, "width " + w)
            t.text = typed
            broken_as_typed = broken_as_typed || t.positionToRectangle(hyphen).y !== t.positionToRectangle(typed.indexOf(">")).y
        }
        verify(broken_as_typed)     // the check can fail: as typed, the arrow does break
        for (const plain of ["a - b", "a-b", "->", "\u2764\uFE0F", "1\uFE0F\u20E3", "\u{1F468}\u200D\u{1F469}\u200D\u{1F467}", ""])
            compare(Typeset.shown(plain).replace(/\u2060/g, ""), plain)
    }

    function test_shown_text_joins_the_rainbow_flag() {
        const flag = "\u{1F3F3}\uFE0F\u200D\u{1F308}"
        const one = createTemporaryObject(label, this, { text: "\u{1F308}", wrapMode: TextEdit.NoWrap })
        const t = createTemporaryObject(label, this, { text: flag, wrapMode: TextEdit.NoWrap })
        verify(t.contentWidth > 1.5 * one.contentWidth)     // as typed: a white flag beside a rainbow
        t.text = Typeset.shown(flag)
        compare(t.contentWidth, one.contentWidth)           // one glyph: the rainbow flag
        // The selector goes only after a character beyond the first 65536: a heart keeps it.
        compare(Typeset.shown(flag), "\u{1F3F3}\u200D\u{1F308}")
        compare(Typeset.shown("\u2764\uFE0F"), "\u2764\uFE0F")
    }
}
