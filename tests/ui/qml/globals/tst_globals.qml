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
}
