import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Vantelo

// The settings overlay: a scrim over the window and a centred card with the export
// settings, the version and update check, the library, the module self-test (developer
// builds) and the product footer. It shows MainWindow's values and reports every action
// through MainWindow's callbacks; closing is the only thing it writes itself.
Item {
    id: panel
    objectName: "SettingsPanel"
    // 0 at creation; the window raises it to 1 with a slight overshoot. The whole panel
    // fades with it and the card rises the last 30 px.
    property real reveal: 0
    opacity: reveal

    function close() { MainWindow.show_settings = false }

    Rectangle {
        objectName: "SettingsScrim"
        anchors.fill: parent
        color: Theme.scrim
        // Nothing under the scrim reacts to the pointer, whichever button; a left click closes.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onClicked: (mouse) => { if (mouse.button === Qt.LeftButton) panel.close() }
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    BoxShadow { shape: card; corner_radius: 16; blur: 30; color: Theme.shadow_dialog }

    Rectangle {
        id: card
        objectName: "SettingsCard"
        width: 500; height: 620
        x: (panel.width - 500) / 2
        y: (panel.height - 620) / 2 + 30 * (1 - panel.reveal)
        color: Theme.surface
        border.width: 1
        border.color: Recipes.with_alpha(Theme.border, 0.5)
        radius: 16

        // Takes every press, click and hover inside the card, so none reaches the scrim.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: (wheel) => wheel.accepted = true
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.surface_raised }
                GradientStop { position: 1; color: Theme.surface }
            }
        }

        Item {
            x: 24; y: 24; width: 452; height: 32
            Text {
                width: 424; height: 32
                text: "Settings"; textFormat: Text.PlainText
                font.pixelSize: 16; font.weight: 700; color: Theme.text
                verticalAlignment: Text.AlignVCenter
            }
            Rectangle {
                objectName: "SettingsCloseButton"
                x: 424; y: 0; width: 28; height: 28
                radius: 14
                border.width: 1
                border.color: Theme.overlay_line
                color: close_area.pressed ? Theme.plate_dark_press : close_area.containsMouse ? Theme.plate_dark_hover : Theme.plate_dark
                MouseArea {
                    id: close_area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: panel.close()
                }
                Icon {
                    x: 8; y: 8; width: 12; height: 12
                    name: "close"; tint: close_area.containsMouse ? Theme.text_secondary : Theme.text_muted
                }
            }
        }

        // On the desktop the view keeps to the wheel and the scroll bar: a mouse drag does
        // not pan it. Each opening is a new instance, so it starts at the top. A bar shows
        // whenever the content is taller than the view, before any scrolling, in the 12 px
        // the column leaves free at its right.
        ScrollView {
            id: scroll
            objectName: "SettingsScroll"
            x: 24; y: 72; width: 452; height: 524
            focusPolicy: Qt.NoFocus
            contentWidth: availableWidth
            contentHeight: content.implicitHeight
            ScrollBar.vertical.objectName: "SettingsScrollBar"
            ScrollBar.vertical.policy: content.implicitHeight > scroll.availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            ScrollBar.horizontal.policy: scroll.contentWidth > scroll.availableWidth ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            ScrollBar.vertical.focusPolicy: Qt.NoFocus
            ScrollBar.horizontal.focusPolicy: Qt.NoFocus

            Item {
                id: content
                width: scroll.availableWidth
                implicitHeight: column.implicitHeight
                height: Math.max(implicitHeight, scroll.availableHeight)
                WheelScroll { view: scroll.contentItem as Flickable }

                ColumnLayout {
                    id: column
                    objectName: "SettingsContent"
                    width: parent.width - 12
                    spacing: 24

                    SettingsSection {
                        id: audio
                        objectName: "SettingsAudio"
                        caption: "AUDIO"; icon_name: "speaker_outline"
                        readonly property string format: MainWindow.export_format
                        readonly property bool has_bit_depth: format === "wav" || format === "aiff"
                        SettingsRow {
                            objectName: "ExportFormatRow"
                            icon_name: "speaker_outline"
                            label: "Export Format"
                            value: audio.format === "flac" ? "FLAC"
                                 : audio.format === "ogg" ? "OGG Vorbis"
                                 : audio.format === "aiff" ? "AIFF" : "WAV"
                            value_color: Theme.control_face
                            caret: true; clickable: true
                            onClicked: MainWindow.invoke_export_format_cycle()
                        }
                        SettingsDivider { visible: audio.has_bit_depth }
                        SettingsRow {
                            objectName: "BitDepthRow"
                            visible: audio.has_bit_depth
                            icon_name: "chip"
                            label: "Bit Depth"
                            value: MainWindow.export_bitdepth === 16 ? "16-bit" : "24-bit"
                            value_color: Theme.control_face
                            caret: true; clickable: true
                            onClicked: MainWindow.invoke_export_bitdepth_toggle()
                        }
                    }

                    SettingsSection {
                        objectName: "SettingsAbout"
                        caption: "ABOUT"; icon_name: "info"
                        SettingsRow {
                            objectName: "VersionRow"
                            icon_name: "info"
                            label: "Version"
                            value: MainWindow.app_version
                        }
                        SettingsDivider {}
                        SettingsRow {
                            objectName: "UpdateRow"
                            readonly property bool checking: MainWindow.checking_for_updates
                            icon_name: "refresh"
                            icon_tint: checking ? Recipes.with_alpha(Theme.control_face, 0.6) : Theme.text_secondary
                            label: "Check for Updates"
                            label_color: checking ? Theme.text_muted : Theme.control_face
                            value: "Checking\u2026"
                            has_value: checking
                            value_size: 12; value_color: Theme.text_muted
                            clickable: !checking
                            onClicked: if (!MainWindow.checking_for_updates) MainWindow.invoke_check_for_updates_clicked()
                        }
                    }

                    SettingsSection {
                        objectName: "SettingsStorage"
                        caption: "STORAGE"; icon_name: "drive"
                        SettingsRow {
                            objectName: "LibraryCountRow"
                            icon_name: "layers"
                            label: "Library entries"
                            value: MainWindow.library_count + " item(s)"
                        }
                        SettingsDivider {}
                        SettingsButton {
                            objectName: "ClearLibraryButton"
                            icon_name: "trash"; label: "Clear Library Data"
                            accent: Theme.danger; icon_fades: true
                            // A run's result is about to join the library: it cannot be
                            // cleared under it, and the hint says so instead of a dead click.
                            active: MainWindow.library_count > 0 && !MainWindow.is_generating
                            hint: MainWindow.library_count > 0 && MainWindow.is_generating ? "Wait for the generation to finish" : ""
                            onClicked: if (MainWindow.library_count > 0 && !MainWindow.is_generating) MainWindow.invoke_clear_library()
                        }
                    }

                    Loader {
                        objectName: "SettingsDiagnosticsSlot"
                        active: MainWindow.is_dev_build
                        visible: active
                        Layout.fillWidth: true
                        sourceComponent: SettingsSection {
                            objectName: "SettingsDiagnostics"
                            caption: "DIAGNOSTICS"; icon_name: "heart_pulse"
                            SettingsButton {
                                objectName: "TestModulesButton"
                                icon_name: "play_rounded"; label: "Test All DSP Modules"
                                accent: Theme.control_face
                                active: MainWindow.has_input_file && !MainWindow.is_generating
                                hint: MainWindow.has_input_file ? "" : "Load audio first"
                                onClicked: if (MainWindow.has_input_file && !MainWindow.is_generating) MainWindow.invoke_test_modules()
                            }
                            ColumnLayout {
                                id: result_row
                                objectName: "TestResultRow"
                                readonly property bool failed: MainWindow.test_result.startsWith("Module test FAILED")
                                readonly property color shade: failed ? Theme.danger : "#48BB78"  // a passed test's green: a one-off
                                visible: MainWindow.test_result !== ""
                                Layout.fillWidth: true
                                spacing: 0
                                SettingsDivider {}
                                Item {
                                    Layout.fillWidth: true
                                    implicitHeight: 24
                                    implicitWidth: 23 + result_text.implicitWidth
                                    Icon {
                                        objectName: "TestResultIcon"
                                        y: 5.5; width: 13; height: 13
                                        name: result_row.failed ? "close" : "check"; tint: result_row.shade
                                    }
                                    Text {
                                        id: result_text
                                        objectName: "TestResultText"
                                        x: 23; width: parent.width - 23; height: 24
                                        text: MainWindow.test_result; textFormat: Text.PlainText
                                        font.pixelSize: 12; color: result_row.shade
                                        verticalAlignment: Text.AlignVCenter
                                    }
                                }
                            }
                        }
                    }

                    SettingsFooter { objectName: "SettingsFooter" }
                }
            }
        }
    }
}
