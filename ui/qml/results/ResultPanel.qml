import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Vantelo

// The card of one result: a shadowed, translucent body with 16 px corners, tinted by the
// result's colours, holding the header, player, volume row, style chip and action row. It
// only shows what its inputs say and reports clicks through its callbacks, always with
// its row index first. The whole card fades in as one layer with `appear_progress`.
Item {
    id: panel

    // Inputs (bound by the results list).
    property var result: ({})
    property int result_index: 0
    property real appear_progress: 1.0
    property real wave_progress: 1.0
    property bool is_newest: false
    property bool is_playing: false
    property bool is_loading: false
    property bool is_exporting: false
    property real playback_progress: -1.0
    property string elapsed_text: "0:00"
    property real volume: 1.0
    // False while the list has the card scrolled out of sight: its decoration, drawn
    // through a texture of the card's size, its rows' drawing and its waveform's bars are
    // then let go.
    property bool in_view: true

    signal play_clicked(int index)
    signal stop_clicked(int index)
    signal seek(int index, real position)
    signal volume_changed(int index, real volume)
    signal loop_toggled(int index)
    signal close_clicked(int index)
    signal export_clicked(int index)
    signal use_seed_clicked(int index)

    // Private state shared by the rows.
    readonly property bool has_result: (result.title || "") !== ""
    readonly property bool is_busy: is_exporting || is_loading
    property bool show_volume: false
    property real spinner_angle: 0

    // A colour of all four channels 0 means "use the style's colour".
    function own_or(c, fallback) {
        return (c === undefined || (c.r === 0 && c.g === 0 && c.b === 0 && c.a === 0)) ? fallback : c
    }
    readonly property string style_id: result.style_id || ""
    readonly property color fill_color_1: own_or(result.fill_c1, StyleGradients.preset_top(style_id))
    readonly property color fill_color_2: own_or(result.fill_c2, StyleGradients.preset_bottom(style_id))
    readonly property color wave_color_1: own_or(result.wave_c1, StyleGradients.waveform_0(style_id))
    readonly property color wave_color_2: own_or(result.wave_c2, StyleGradients.waveform_1(style_id))

    implicitHeight: has_result ? content.implicitHeight + 32 : 32
    opacity: appear_progress
    layer.enabled: opacity < 1

    // Turns both spinners while the result loads or exports: 6 degrees per 16 ms.
    Timer {
        objectName: "SpinnerClock"
        interval: 16
        repeat: true
        running: panel.is_busy
        onTriggered: panel.spinner_angle = (panel.spinner_angle + 6) % 360
    }

    BoxShadow {
        shape: body
        blur: 14
        offset_y: 6
        corner_radius: 16
        color: Qt.rgba(0, 0, 0, 0.34)
    }

    Rectangle {
        id: body
        objectName: "CardBody"
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(0x1F / 255, 0x1C / 255, 0x21 / 255, 0.55)

        // The decoration, clipped to the body's rounded outline.
        Item {
            anchors.fill: parent
            visible: panel.has_result && panel.in_view
            layer.enabled: visible
            // The effect is placed in the decoration's parent, the body.
            layer.effect: OpacityMask {
                id: mask
                // The effect loses its parent when the card scrolls out of view.
                maskSource: Rectangle { width: mask.parent ? mask.parent.width : 0; height: mask.parent ? mask.parent.height : 0; radius: 16 }
            }
            Rectangle {
                objectName: "CardTint"
                anchors.fill: parent
                radius: 16
                gradient: Gradient {
                    GradientStop { position: 0; color: Recipes.with_alpha(panel.fill_color_1, 0.30) }
                    GradientStop { position: 1; color: Recipes.with_alpha(panel.fill_color_2, 0.14) }
                }
            }
            Rectangle {
                objectName: "CardSheen"
                width: parent.width
                height: 24
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.07) }
                    GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
                }
            }
            Rectangle {
                objectName: "CardAccent"
                width: 3
                height: parent.height
                color: Recipes.with_alpha(panel.wave_color_1, 0.8)
            }
        }

        Text {
            objectName: "CardPlaceholder"
            visible: !panel.has_result
            anchors.centerIn: parent
            text: "No result yet"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.text_muted
        }

        ColumnLayout {
            id: content
            objectName: "CardContent"
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
            visible: panel.has_result
            // Out of sight the rows keep their place in the layout but leave the scene
            // graph, which then holds no geometry for them.
            opacity: panel.in_view ? 1 : 0

            HostLoader {
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                active: panel.has_result
                visible: active
                host: panel
                sourceComponent: ResultHeader { card: (parent as HostLoader).host }
            }
            HostLoader {
                Layout.fillWidth: true
                Layout.preferredHeight: 80
                active: panel.has_result
                visible: active
                host: panel
                sourceComponent: ResultPlayer { card: (parent as HostLoader).host }
            }
            HostLoader {
                Layout.fillWidth: true
                Layout.preferredHeight: 28
                active: panel.has_result && panel.show_volume
                visible: active
                host: panel
                sourceComponent: ResultVolumePopover { card: (parent as HostLoader).host }
            }
            HostLoader {
                Layout.fillWidth: true
                Layout.preferredHeight: item ? item.implicitHeight : 0
                active: panel.has_result
                visible: active
                host: panel
                sourceComponent: ResultStyleChip { card: (parent as HostLoader).host }
            }
            HostLoader {
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                active: panel.has_result
                visible: active
                host: panel
                sourceComponent: ResultSaveRow { card: (parent as HostLoader).host }
            }
        }
    }
}
