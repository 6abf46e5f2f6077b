import QtQuick

// A text input that names the area around it (its row with a clear button, say) where a
// click leaves its focus alone: the window, which takes the focus on a click elsewhere,
// reads it. What is typed here is the user's: drawn as typed, in the face without
// alternates (UserText), from the field's left edge whatever its direction.
TextInput {
    property Item focus_area: null
    font.family: "Inter Plain"
    horizontalAlignment: TextInput.AlignLeft
}
