import QtQuick

// A text input that names the area around it (its row with a clear button, say) where a
// click leaves its focus alone: the window, which takes the focus on a click elsewhere,
// reads it.
TextInput {
    property Item focus_area: null
}
