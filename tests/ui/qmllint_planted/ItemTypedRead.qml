import QtQuick

// A read through a property typed Item that the tools cannot check: the lint check must fail.
Item {
    property Item card
    width: card.missing_width
}
