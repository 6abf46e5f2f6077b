pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import QtQuick.Controls
import Vantelo

// The window root: shell (backdrop, banners, header with mode tabs, two columns), the
// conditional children, toast, splash and the window-wide focus scope. Every value comes
// from the MainWindow singleton; every action goes back through one of its callbacks.
Window {
    id: root
    title: "Vantelo"
    width: 1400
    height: 900
    minimumWidth: 1100
    minimumHeight: 700
    color: Theme.background

    // Private state shared by the shell's parts. The save-preset dialog's three fields live
    // here so that they outlive the dialog; its host links them both ways.
    property bool show_master_volume: false
    property string save_modal_name: ""
    property string save_modal_description: ""
    property string save_modal_icon: "link"
    readonly property real glow_pulse: Platform.reduce_motion ? 0.5 : (1 + Math.sin(AnimationClock.time / 1200 * 2 * Math.PI)) / 2
    readonly property var ease_out: [0, 0, 0.58, 1, 1, 1]
    readonly property var ease_in_out: [0.42, 0, 0.58, 1, 1, 1]
    readonly property var ease_out_back: [0.34, 1.56, 0.64, 1, 1, 1]

    // --- change trackers: run after the change, from the event loop -------------------
    property int seen_mode: MainWindow.selected_mode
    property int seen_backdrop_w: -1
    property int seen_backdrop_h: -1
    readonly property int backdrop_w: Math.round(shell.width * Screen.devicePixelRatio)
    readonly property int backdrop_h: Math.round(shell.height * Screen.devicePixelRatio)

    function track_mode() {
        if (MainWindow.selected_mode === seen_mode)
            return
        seen_mode = MainWindow.selected_mode
        MainWindow.invoke_mode_changed(seen_mode)
    }
    function track_backdrop() {
        const w = backdrop_w, h = backdrop_h
        const changes = (w !== seen_backdrop_w ? 1 : 0) + (h !== seen_backdrop_h ? 1 : 0)
        seen_backdrop_w = w
        seen_backdrop_h = h
        for (let i = 0; i < changes; ++i)
            MainWindow.invoke_backdrop_size_changed()
    }

    Component.onCompleted: {
        seen_mode = MainWindow.selected_mode      // the first value seen fires nothing
        seen_backdrop_w = backdrop_w
        seen_backdrop_h = backdrop_h
        key_scope.forceActiveFocus()
    }
    onBackdrop_wChanged: if (seen_backdrop_w >= 0) Qt.callLater(track_backdrop)
    onBackdrop_hChanged: if (seen_backdrop_h >= 0) Qt.callLater(track_backdrop)

    Connections {
        target: MainWindow
        function onSelected_modeChanged() { Qt.callLater(root.track_mode) }
        function onForce_dark_palette_requested() {
            root.palette.window = Theme.background
            root.palette.windowText = Theme.text
            root.palette.base = Theme.surface
            root.palette.text = Theme.text
            root.palette.button = Theme.surface_raised
            root.palette.buttonText = Theme.text
            root.palette.toolTipBase = Theme.surface_raised
            root.palette.toolTipText = Theme.text
        }
        function onFocus_requested() { key_scope.forceActiveFocus() }
        function onClear_focus_requested() { key_scope.focus = false }
    }

    // Flips while a generation runs; a new generation starts a fresh period.
    Timer {
        id: pulse_timer
        objectName: "PulseTimer"
        interval: 1200
        repeat: true
        running: MainWindow.is_generating
        onTriggered: MainWindow.gen_pulse_phase = !MainWindow.gen_pulse_phase
    }

    // The shared animation clock of the splash glow, the orbs and the generating glow runs
    // only while one of them is shown and motion is not reduced.
    FrameAnimation {
        objectName: "AnimationClockDriver"
        running: (MainWindow.splash_visible || MainWindow.is_generating) && !Platform.reduce_motion
        onTriggered: AnimationClock.tick()
    }

    // Menu bar and shell share one key handler: every key press that no focused element
    // consumed reaches it and does at most one thing. (Its two children keep the indent
    // they had as children of the window.)
    Item {
        id: key_root
        objectName: "KeyRoot"
        anchors.fill: parent
        Keys.onPressed: (event) => { event.accepted = key_dispatcher.handle(event.key, event.modifiers) }
        KeyDispatcher { id: key_dispatcher }

    AppMenuBar { x: 0; y: 0; width: parent.width }

    Item {
        id: shell
        objectName: "AppShell"
        x: 0; y: 40
        width: parent.width; height: parent.height - 40

        // An Escape that the focused element (the chain-seed dialog's text box, say) left
        // alone rises to here: it closes the settings panel, else the chain-seed dialog.
        Keys.onPressed: event => {
            if (event.key !== Qt.Key_Escape)
                return
            if (MainWindow.show_settings) {
                MainWindow.show_settings = false
                event.accepted = true
            } else if (MainWindow.show_seed_modal) {
                MainWindow.show_seed_modal = false
                MainWindow.seed_modal_error = ""
                event.accepted = true
            }
        }

        // The pointer over the shell: the two strips above the header push all of it, so a
        // strip that opens or closes by itself waits, for a bounded time, while the pointer
        // rests on a control that it would move.
        HoverHandler { id: shell_hover }
        Rectangle {
            anchors.fill: parent
            color: Theme.backdrop
            // QImage has no QML type description for the tools to check this binding with.
            ImageItem { anchors.fill: parent; image: MainWindow.backdrop_front } // qmllint disable type
        }

        ColumnLayout {
            id: top_stack
            anchors.fill: parent
            spacing: 0

            // Update banner
            Item {
                id: update_banner
                objectName: "UpdateBanner"
                Layout.fillWidth: true
                // It opens on the update host's answer, so the opening may wait; a dismissal is a click.
                RestingPointerHeight {
                    id: update_height
                    target: MainWindow.update_available ? update_row.needed_height : 0
                    moving: top_stack
                    pointer_inside: shell_hover.hovered
                    pointer: shell_hover.point.scenePosition
                    shrink_now: true
                }
                Layout.preferredHeight: update_height.value
                Behavior on Layout.preferredHeight { NumberAnimation { duration: 250; easing.type: Easing.BezierSpline; easing.bezierCurve: root.ease_out } }
                clip: true
                Rectangle { anchors.fill: parent; color: Theme.background }
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Recipes.with_alpha(Theme.glow_violet, 0.15) }
                        GradientStop { position: 1; color: Theme.update_banner_end }
                    }
                }
                BannerRow {
                    id: update_row
                    objectName: "UpdateBannerRow"
                    icon_name: "download_tray"
                    icon_tint: Theme.accent_violet
                    text: "Version " + MainWindow.update_version + " available"
                    button_text: "Download"
                    button_width: 96
                    // The download button's gradient starts at a violet no other control uses.
                    button_brush: ({ angle: 90, stops: [["#8B5CF6", 0], [Theme.accent_violet, 1]] })
                    button_text_color: "white"
                    onButton_clicked: MainWindow.invoke_update_download_clicked()
                    onClose_clicked: MainWindow.invoke_update_dismiss_clicked()
                }
                Rectangle { width: parent.width; height: 1; y: parent.height - 1; color: Recipes.with_alpha(Theme.glow_violet, 0.30) }
            }

            // Undo strip
            Item {
                id: undo_strip
                objectName: "UndoToast"
                Layout.fillWidth: true
                // It opens on the click that closed a result, and closes at once on a click of
                // its own buttons. Closed by its time-out or from the keyboard, its space may
                // be held, empty, for as long as the hold allows.
                property bool clicked_away: false
                Connections {
                    target: MainWindow
                    function onDelete_undo_visibleChanged() { if (MainWindow.delete_undo_visible) undo_strip.clicked_away = false }
                }
                RestingPointerHeight {
                    id: undo_height
                    target: MainWindow.delete_undo_visible ? 40 : 0
                    moving: top_stack
                    pointer_inside: shell_hover.hovered
                    pointer: shell_hover.point.scenePosition
                    grow_now: true
                    shrink_now: undo_strip.clicked_away
                }
                Layout.preferredHeight: undo_height.value
                Behavior on Layout.preferredHeight { NumberAnimation { duration: 250; easing.type: Easing.BezierSpline; easing.bezierCurve: root.ease_out } }
                clip: true
                Rectangle { anchors.fill: parent; color: Recipes.with_alpha(Theme.background, 0.70); opacity: 0.4 }
                BannerRow {
                    objectName: "UndoStripRow"
                    // Gone with the offer, even while the space stays: no click reaches Undo then.
                    opacity: MainWindow.delete_undo_visible ? 1 : 0
                    enabled: MainWindow.delete_undo_visible
                    Behavior on opacity { NumberAnimation { duration: 150 } }
                    icon_name: "trash"
                    icon_tint: Theme.text_subtle
                    text: "Result removed"
                    button_text: "Undo"
                    button_width: 76
                    button_brush: Recipes.solid(Theme.control_face)
                    button_edge: true
                    button_text_color: Theme.background
                    onButton_clicked: { undo_strip.clicked_away = true; MainWindow.invoke_delete_undo_clicked() }
                    onClose_clicked: { undo_strip.clicked_away = true; MainWindow.invoke_delete_undo_dismissed() }
                }
                Rectangle { width: parent.width; height: 1; y: parent.height - 1; color: Theme.overlay_line }
                HoverHandler { id: undo_strip_hover }
            }

            // While the undo strip is open and the pointer is on it or on its way to it (on
            // the header below it), the controller keeps the strip: closing it would slide
            // the header up under the pointer, and a click meant for Undo would open what
            // came up instead. A pointer resting on the strip keeps it for as long as it
            // rests there; one that has rested on the header for the hold's limit is no
            // longer on its way, and the offer runs its time again.
            readonly property bool undo_strip_held: MainWindow.delete_undo_visible
                && (undo_strip_hover.hovered || (header_hover.hovered && undo_reach.running))
            onUndo_strip_heldChanged: MainWindow.invoke_delete_undo_hover(undo_strip_held ? 1 : 0)
            readonly property point undo_reach_at: undo_strip_hover.hovered ? undo_strip_hover.point.scenePosition
                                                 : header_hover.hovered ? header_hover.point.scenePosition : Qt.point(-1, -1)
            onUndo_reach_atChanged: if (undo_reach_at.x >= 0) undo_reach.restart()
            Timer { id: undo_reach; interval: PressTargets.hold_ms }

            // Header
            Item {
                id: header
                objectName: "Header"
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                HoverHandler { id: header_hover }
                BoxShadow { shape: header_bg; blur: 4; offset_y: 2; color: Theme.shadow_header }
                Rectangle { id: header_bg; anchors.fill: parent; color: Theme.header }

                Item {
                    x: 16; y: 14; width: 200; height: 28
                    Image { width: 28; height: 28; source: "qrc:/qt/qml/Vantelo/images/logo.svg"; sourceSize: Qt.size(56, 56) }
                    Text {
                        x: 36; anchors.verticalCenter: parent.verticalCenter
                        text: "VANTELO"; textFormat: Text.PlainText
                        font.pixelSize: 11; font.weight: 700; font.letterSpacing: 6; color: Theme.text_secondary
                    }
                }

                ModeTabs { x: (header.width - 240) / 2; y: 10 }

                HeaderButton {
                    objectName: "MasterVolumeButton"
                    x: header.width - 100; y: 10
                    icon_size: 16
                    icon_name: MainWindow.master_volume < 0.01 ? "speaker_muted"
                             : MainWindow.master_volume < 0.4 ? "speaker_low" : "speaker_high"
                    icon_tint: MainWindow.master_volume >= 1.0 ? Theme.text : Theme.control_face
                    tooltip: "Master volume"
                    popup_open: root.show_master_volume
                    onClicked: root.show_master_volume = !root.show_master_volume
                }
                HeaderButton {
                    objectName: "SettingsButton"
                    x: header.width - 56; y: 10
                    icon_size: 18
                    icon_name: "gear"
                    icon_tint: Theme.text
                    tooltip: "Settings"
                    onClicked: MainWindow.show_settings = true
                }
            }

            // Content row: left column, divider, right column
            Item {
                id: content_row
                Layout.fillWidth: true
                Layout.fillHeight: true
                readonly property real half: (width - 1) / 2

                Rectangle {
                    id: left_column
                    objectName: "LeftColumn"
                    x: 0; width: content_row.half; height: parent.height
                    color: Theme.column_left
                    ColumnLayout {
                        anchors.fill: parent
                        anchors.topMargin: 16; anchors.bottomMargin: 16
                        spacing: 16
                        Slot { when: !MainWindow.has_input_file && !MainWindow.is_loading_input; source: "DropZone.qml"; fixed_height: 200 }
                        Slot { when: MainWindow.is_loading_input; source: "LoadingCard.qml" }
                        Slot { when: MainWindow.has_input_file && !MainWindow.is_loading_input; source: "InputCard.qml" }
                        Slot { when: MainWindow.error_message !== ""; source: "ErrorBanner.qml" }
                        Slot { when: MainWindow.result_count > 0; source: "ResultsList.qml"; Layout.fillHeight: true }
                        Slot { when: MainWindow.result_count === 0; source: "EmptyResults.qml"; Layout.fillHeight: true }
                    }
                }
                Rectangle {
                    objectName: "ColumnDivider"
                    x: content_row.half; width: 1; height: parent.height
                    color: Recipes.with_alpha(Theme.border, 0.40)
                }
                Item {
                    id: right_column
                    objectName: "RightColumn"
                    x: content_row.half + 1; width: content_row.width - content_row.half - 1; height: parent.height
                    Loader { anchors.fill: parent; active: MainWindow.is_generating; source: "GeneratingGlow.qml" }
                    // Each page is built on its first visit and kept, hidden while the other
                    // mode is selected: building the Dreamscape page anew cost every switch
                    // several frames.
                    Loader { anchors.fill: parent; visible: MainWindow.selected_mode === WindowMode.Dreamscape; active: visible || item !== null; source: "DreamscapeHost.qml" }
                    Loader { anchors.fill: parent; visible: MainWindow.selected_mode === WindowMode.Custom; active: visible || item !== null; source: "CustomHost.qml" }
                }
            }
        }

        // Overlays, in painting order.
        // The catalog is built on its first opening and kept, hidden while closed: building
        // its few dozen rows anew took two frames at every opening. A close leaves it as a new
        // one would start: scrolled to the top, with no focus in the search field.
        Loader {
            anchors.fill: parent
            visible: MainWindow.showing_catalog
            active: visible || item !== null
            source: "ModuleCatalog.qml"
            // Open, it takes the keyboard in its search field.
            onLoaded: (item as ModuleCatalog).focus_search()
            onVisibleChanged: {
                const catalog = item as ModuleCatalog
                if (!catalog)
                    return
                if (visible)
                    catalog.focus_search()
                else
                    catalog.reset_view()
            }
        }
        Loader {
            anchors.fill: parent; active: MainWindow.show_save_preset_modal; source: "SavePresetModal.qml"
            onLoaded: (item as SavePresetModal).focus_name()
        }
        Loader { anchors.fill: parent; active: MainWindow.show_delete_confirm; source: "ConfirmDeleteModal.qml" }
        // The two dialogs fade in afresh each time they are created, from a reveal value of
        // theirs that starts at 0; the seed dialog then hands the focus to its text input,
        // as the save dialog and the catalog do to theirs.
        Loader {
            id: seed_modal_slot
            anchors.fill: parent; active: MainWindow.show_seed_modal; source: "SeedModal.qml"
            onLoaded: {
                seed_modal_reveal.restart()
                const modal = item as SeedModal
                modal.focus_input()
            }
            NumberAnimation {
                id: seed_modal_reveal
                target: seed_modal_slot.item; property: "reveal"; from: 0; to: 1; duration: 280
                easing.type: Easing.BezierSpline; easing.bezierCurve: root.ease_out_back
            }
        }
        Loader {
            id: settings_slot
            anchors.fill: parent; active: MainWindow.show_settings; source: "SettingsPanel.qml"
            onLoaded: settings_reveal.restart()
            NumberAnimation {
                id: settings_reveal
                target: settings_slot.item; property: "reveal"; from: 0; to: 1; duration: 300
                easing.type: Easing.BezierSpline; easing.bezierCurve: root.ease_out_back
            }
        }
        Loader {
            id: volume_slot
            anchors.fill: parent; active: root.show_master_volume; source: "MasterVolumePopup.qml"
            Connections {
                target: volume_slot.item
                function onClose_requested() { root.show_master_volume = false }
            }
        }

        Toast { id: toast; shell_width: shell.width }

        Splash { anchors.fill: parent; glow_pulse: root.glow_pulse }

        FocusScope {
            id: key_scope
            objectName: "KeyScope"
            anchors.fill: parent
            focus: true
            // Takes the focus back on a click anywhere, and on tab navigation while a dialog,
            // the settings panel or the catalog is open (otherwise Tab goes round the
            // window's controls, each with its ring, and a stop here would show none). The
            // handler only watches (a passive grab), so the click still reaches what lies
            // below, and a text field there takes the focus after it. A click inside the area that belongs to
            // the focused field (a `focus_area` it names, e.g. its row with a clear button)
            // leaves the focus where it is, so clearing a search does not end the typing.
            // Once the window is uncovered it is a stop only while it still holds the focus
            // (Qt refuses to clear it from the focused item): as the focus leaves, Tab no
            // longer comes here, where no ring shows.
            activeFocusOnTab: key_dispatcher.modal_open || activeFocus
            function in_focus_area(scene_point) {
                const field = root.activeFocusItem as FocusAreaInput
                const area = field ? field.focus_area : null
                if (!area || !area.visible)
                    return false
                return area.contains(area.mapFromItem(null, scene_point.x, scene_point.y))
            }
            PointHandler {
                id: focus_taker
                onActiveChanged: {
                    if (active && !key_scope.in_focus_area(focus_taker.point.scenePosition))
                        key_scope.forceActiveFocus(Qt.MouseFocusReason)
                }
            }
        }
    }
    } // key_root

    // Files dragged in from outside, over the whole window. The controller decides whether
    // the drag holds a file it can open (the drop zone and the input card highlight while
    // it does) and opens the first one. A drop is always taken as a copy, so that no file
    // manager removes the file it came from.
    DropArea {
        objectName: "FileDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: (drag) => {
            MainWindow.invoke_file_drag_entered(drag.urls)
            if (MainWindow.is_drag_hovering)
                drag.accept(Qt.CopyAction)
            else
                drag.accepted = false
        }
        onExited: MainWindow.invoke_file_drag_left()
        onDropped: (drop) => {
            drop.accept(Qt.CopyAction)
            MainWindow.invoke_files_dropped(drop.urls)
        }
    }
}
