pragma ComponentBehavior: Bound
import QtQuick
import Vantelo
import "chain_drag.js" as Drag

// Up to six option buttons side by side. Each starts from its label's width and gets an
// equal share of what is left (or gives one up), as a box layout with equal stretch does.
Item {
    id: editor
    property var param
    readonly property int count: Math.min(6, Math.max(0, param.option_count))
    readonly property int selected_index: Drag.optionIndex(param.value, param.min)
    signal chosen(real value)
    height: 26

    readonly property var labels: [param.option_0, param.option_1, param.option_2, param.option_3, param.option_4,
                                   param.option_5]
    readonly property var widths: {
        let preferred = []
        let sum = 0
        for (let k = 0; k < count; ++k) {
            preferred.push((k === selected_index ? bold : regular).advanceWidth(labels[k]))
            sum += preferred[k]
        }
        const share = count > 0 ? (width - 3 * (count - 1) - sum) / count : 0
        return preferred.map(w => Math.max(0, w + share))
    }

    FontMetrics { id: regular; font.pixelSize: 10 }
    FontMetrics { id: bold; font.pixelSize: 10; font.weight: Font.Bold }

    Repeater {
        model: editor.count
        EnumButton {
            required property int index
            x: {
                let at = 0
                for (let k = 0; k < index; ++k)
                    at += editor.widths[k] + 3
                return at
            }
            width: editor.widths[index] || 0
            label: editor.labels[index]
            selected: editor.selected_index === index
            onClicked: editor.chosen(editor.param.min + index)
        }
    }
}
