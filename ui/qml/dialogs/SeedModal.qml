import QtQuick
import Vantelo

// The chain-seed dialog: shows the chain code of the Custom chain for editing, pasting and
// applying. It validates nothing: Apply hands the text unchanged to the controller, which
// closes the dialog or leaves an error in seed_modal_error. Closing without applying stays
// inside the UI. The window raises `reveal` from 0 to 1 when it creates the dialog.
Item {
    id: dialog
    objectName: "SeedModal"
    property real reveal: 0
    readonly property real appear: reveal
    readonly property string code: MainWindow.seed_modal_text
    readonly property string error: MainWindow.seed_modal_error
    readonly property bool live: code !== ""

    opacity: appear

    function focus_input() { code_edit.forceActiveFocus() }
    function cancel() {
        MainWindow.show_seed_modal = false
        MainWindow.seed_modal_error = ""
    }
    function apply() {
        if (dialog.code !== "")
            MainWindow.invoke_seed_modal_apply(dialog.code)
    }

    // An error speaks of the text it was given: any change to the text takes it away.
    Connections {
        target: MainWindow
        function onSeed_modal_textChanged() { MainWindow.seed_modal_error = "" }
    }

    // Control+Return applies wherever the focus is in the dialog; a focused button takes
    // a plain Return, Enter or Space for itself.
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
            dialog.apply()
            event.accepted = true
        }
    }

    Rectangle { anchors.fill: parent; color: Theme.scrim }
    // A left press outside the card closes; a press on the card's edge or inside does not.
    MouseArea {
        objectName: "SeedScrimArea"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onPressed: mouse => {
            if (mouse.button !== Qt.LeftButton)
                return
            if (mouse.x < card.x || mouse.x > card.x + 560 || mouse.y < card.y || mouse.y > card.y + 460)
                dialog.cancel()
        }
        onWheel: wheel => wheel.accepted = true
    }

    BoxShadow { shape: card; corner_radius: 20; blur: 40; color: Theme.scrim }
    Rectangle {
        id: card
        objectName: "SeedCard"
        x: (dialog.width - 560) / 2
        y: (dialog.height - 460) / 2 + 30 * (1 - dialog.appear)
        width: 560; height: 460
        radius: 20
        color: Theme.surface
        border.width: 1
        border.color: Theme.dialog_edge

        BrushRect { anchors.fill: parent; radius: 20; brush: Recipes.modal_wall() }

        // Header
        Item {
            x: 508; y: 18; width: 36; height: 36
            MouseArea {
                id: close_area
                objectName: "SeedClose"
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onReleased: mouse => { if (mouse.button === Qt.LeftButton) dialog.cancel() }
            }
            Icon {
                x: 11; y: 11; width: 14; height: 14
                name: "cross"
                tint: close_area.containsMouse ? Recipes.brighter(Theme.text, 0.15) : Theme.text
            }
        }
        Column {
            x: 28; width: 472
            y: (72 - height) / 2
            spacing: 4
            Text {
                width: parent.width
                text: "CHAIN SEED"; textFormat: Text.PlainText
                font.pixelSize: 12; font.weight: 700; font.letterSpacing: 1.2
                color: Theme.text_pale
            }
            Text {
                width: parent.width
                text: "Edit or paste a chain code / numeric seed."; textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.text_secondary
            }
        }

        // Body: code box, tool row, error row (while there is an error) and action row.
        readonly property real error_height: dialog.error !== "" ? Math.max(12, error_text.implicitHeight) + 14 : 0
        Rectangle {
            id: code_box
            objectName: "SeedCodeBox"
            x: 28; y: 80
            width: 504
            height: 256 - card.error_height
            radius: 10
            color: Theme.surface_field
            border.width: 1
            border.color: dialog.error !== "" ? Recipes.with_alpha(Theme.danger, 0.7) : Theme.overlay_press
            clip: true

            Text {
                objectName: "SeedPlaceholder"
                visible: !dialog.live
                x: 15; y: 12
                text: "Chain code or numeric seed"; textFormat: Text.PlainText
                font.family: "Inter Code"; font.pixelSize: 12
                color: Theme.text_muted
            }
            Flickable {
                id: code_view
                x: 14; y: 12
                width: 476; height: Math.max(0, code_box.height - 24)
                contentWidth: width
                contentHeight: code_edit.contentHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                // Keeps the text cursor in sight while typing past the bottom.
                function follow(r) {
                    if (contentY > r.y)
                        contentY = r.y
                    else if (contentY + height < r.y + r.height)
                        contentY = r.y + r.height - height
                }
                TextEdit {
                    id: code_edit
                    objectName: "SeedCodeEdit"
                    width: code_view.width
                    height: Math.max(code_view.height, contentHeight)
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    // A code must look like itself: drawn as typed, like all outside text
                    // (UserText), so "9x2" is not drawn as a multiplication and "-->" not as
                    // an arrow; the code face's digits all have one width. From the left edge
                    // whatever its direction.
                    font.family: "Inter Code"; font.pixelSize: 12
                    horizontalAlignment: TextEdit.AlignLeft
                    color: Theme.text
                    selectionColor: Recipes.with_alpha(Theme.control_face, 0.35)
                    selectedTextColor: Theme.background
                    selectByMouse: true
                    // The window's text is put in, not bound: the edit keeps a line or
                    // paragraph separator as a line break of its own, so its text can differ
                    // from the one it was given. Only an edit goes back to the window; what
                    // the controller put there stays as it is while it is only shown.
                    property bool taking: false
                    function take() {
                        if (text === MainWindow.seed_modal_text)
                            return
                        taking = true
                        text = MainWindow.seed_modal_text
                        taking = false
                    }
                    Component.onCompleted: take()
                    // A presentation selector typed here is honoured as in every label.
                    PresentationFormats { document: code_edit.textDocument }
                    Connections {
                        target: MainWindow
                        function onSeed_modal_textChanged() { code_edit.take() }
                    }
                    onTextChanged: if (!taking && text !== MainWindow.seed_modal_text) MainWindow.seed_modal_text = text
                    onCursorRectangleChanged: code_view.follow(cursorRectangle)
                    // Select all: Control or Meta with A (the key's text is then "\x01", so
                    // the key code is tested). A code holds no tab and no line break, so Tab
                    // and Shift+Tab move the focus through the dialog and Enter applies, with
                    // or without Control. Every other key, Escape included, is left to the
                    // text and to the window.
                    activeFocusOnTab: true
                    Keys.onPressed: event => {
                        const mods = event.modifiers
                        if (event.key === Qt.Key_A && (mods & (Qt.ControlModifier | Qt.MetaModifier)) && !(mods & Qt.ShiftModifier)) {
                            code_edit.selectAll()
                            event.accepted = true
                        } else if (event.key === Qt.Key_Tab && !(mods & Qt.ShiftModifier)) {
                            clear_button.forceActiveFocus(Qt.TabFocusReason)
                            event.accepted = true
                        } else if (event.key === Qt.Key_Backtab || event.key === Qt.Key_Tab) {
                            apply_button.forceActiveFocus(Qt.BacktabFocusReason)
                            event.accepted = true
                        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            dialog.apply()
                            event.accepted = true
                        } else {
                            event.accepted = false
                        }
                    }
                }
            }
        }

        // Tool row: Clear and Paste at its right end.
        Item {
            x: 28; y: code_box.y + code_box.height + 14
            width: 504; height: 32
            SeedPillButton {
                id: clear_button
                objectName: "SeedClearButton"
                x: paste_button.x - 8 - width
                caption: "Clear"
                KeyNavigation.tab: paste_button
                KeyNavigation.backtab: code_edit
                onActivated: {
                    MainWindow.seed_modal_text = ""
                    code_edit.forceActiveFocus()
                }
            }
            SeedPillButton {
                id: paste_button
                objectName: "SeedPasteButton"
                x: parent.width - width
                caption: "Paste"
                icon_name: "clipboard"
                KeyNavigation.tab: cancel_button
                KeyNavigation.backtab: clear_button
                onActivated: {
                    code_edit.forceActiveFocus()
                    code_edit.paste()
                }
            }
        }

        Item {
            objectName: "SeedErrorRow"
            visible: dialog.error !== ""
            x: 28; y: code_box.y + code_box.height + 14 + 32 + 14
            width: 504; height: Math.max(12, error_text.implicitHeight)
            Icon { y: (parent.height - 12) / 2; width: 12; height: 12; name: "cross"; tint: Theme.danger }
            Text {
                id: error_text
                x: 20; width: 484
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.error; textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.danger
                wrapMode: Text.WordWrap
            }
        }

        // Action row: Cancel and Apply at its right end.
        Item {
            x: 28; y: 460 - 24 - 40
            width: 504; height: 40
            SeedPillButton {
                id: cancel_button
                objectName: "SeedCancelButton"
                KeyNavigation.tab: apply_button
                KeyNavigation.backtab: paste_button
                x: parent.width - 120 - 12 - width
                width: 100; height: 40; radius: 20
                caption: "Cancel"; caption_size: 13
                onActivated: dialog.cancel()
            }
            Item {
                id: apply_button
                objectName: "SeedApplyButton"
                x: parent.width - 120
                width: 120; height: 40
                readonly property bool hovered: apply_area.containsMouse && !pressed
                readonly property bool pressed: (apply_area.pressedButtons & Qt.LeftButton) !== 0
                activeFocusOnTab: true
                KeyNavigation.tab: code_edit
                KeyNavigation.backtab: cancel_button
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        dialog.apply()
                        event.accepted = true
                    }
                }
                opacity: pressed && dialog.live ? 0.9 : 1
                layer.enabled: opacity < 1

                BoxShadow {
                    shape: apply_face; corner_radius: 20; blur: 10; offset_y: 4
                    color: dialog.live ? Theme.shadow_lifted : "transparent"
                }
                Item {
                    id: apply_face
                    width: 120; height: 40
                    // The background cross-fades between the idle fill and the two looks
                    // of the live gradient.
                    Rectangle {
                        anchors.fill: parent; radius: 20
                        color: Theme.plate_dark
                        opacity: dialog.live ? 0 : 1
                        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] } }
                    }
                    BrushRect {
                        anchors.fill: parent; radius: 20
                        brush: Recipes.generate_fill(false)
                        opacity: dialog.live && !apply_button.hovered ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] } }
                    }
                    BrushRect {
                        anchors.fill: parent; radius: 20
                        brush: Recipes.generate_fill(true)
                        opacity: dialog.live && apply_button.hovered ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] } }
                    }
                    Rectangle {
                        visible: !dialog.live
                        anchors.fill: parent; radius: 20
                        color: "transparent"
                        border.width: 1; border.color: Theme.pill_edge
                    }
                    GradientBorder {
                        visible: dialog.live
                        anchors.fill: parent; radius: 20
                        brush: Recipes.cta_edge()
                    }
                    Rectangle {
                        objectName: "SeedApplyFocusRing"
                        visible: apply_button.activeFocus
                        anchors.fill: parent; anchors.margins: -3; radius: 23
                        color: "transparent"
                        border.width: 2; border.color: Theme.focus_ring
                    }
                    Text {
                        x: (120 - width) / 2; y: (40 - height) / 2
                        text: "Apply"; textFormat: Text.PlainText
                        font.pixelSize: 13; font.weight: 700
                        color: dialog.live ? Theme.text_bright : Theme.text_muted
                    }
                }
                MouseArea {
                    id: apply_area
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    hoverEnabled: true
                    cursorShape: dialog.live ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onReleased: mouse => { if (mouse.button === Qt.LeftButton) dialog.apply() }
                }
            }
        }
    }
}
