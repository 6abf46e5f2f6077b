import QtQuick

// An item that hands the children a Repeater makes in it the object they belong to, as
// HostLoader does for a Loader's part: a delegate reads `(parent as HostItem).host as <type>`.
Item {
    property Item host
}
