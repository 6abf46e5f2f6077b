import QtQuick

// What one module of the chain list is to its parameter editors: its chain position, its
// row of the chain, the list it belongs to and its parameters. The row that draws it
// (ModuleRow) is one; the editors name this type, so every read they make of their row is
// checked without the row and its editors needing each other.
Column {
    required property int index
    required property var model
    property ChainList builder: null

    readonly property var params: builder && builder.chain_params ? builder.chain_params.at(index) : null
    readonly property real list_width: builder ? builder.width : 0
}
