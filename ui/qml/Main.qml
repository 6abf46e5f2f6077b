import QtQuick
import QtQuick.Window
import Vantelo

Window {
    id: root
    title: "Vantelo"
    width: 1400
    height: 900
    minimumWidth: 1100
    minimumHeight: 700
    color: "#0A1A1F"
}
