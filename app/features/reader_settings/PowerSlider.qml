import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// A power line and its slider. The slider shows the reader's value: a change is offered to the reader
// when the user lets go, and the slider moves to it only once the reader has taken it.
ColumnLayout {
    id: root

    required property string label
    required property int power
    property int from: 5
    property int to: 33

    // The value the user chose, rounded to whole dBm.
    signal chosen(int value)

    Layout.fillWidth: true
    spacing: 0

    Label {
        text: root.label + ": " + root.power + " dBm"
        font.pixelSize: Theme.fontBody
        font.weight: Font.Medium
        color: Theme.textPrimary
    }
    Slider {
        id: slider
        objectName: root.objectName + "Slider"
        Layout.fillWidth: true
        from: root.from
        to: root.to
        stepSize: 1
        snapMode: Slider.SnapAlways
        value: root.power

        function offer() {
            const chosenValue = Math.round(value)
            value = Qt.binding(function() { return root.power })
            if (chosenValue !== root.power)
                root.chosen(chosenValue)
        }

        onMoved: if (!pressed) offer()
        onPressedChanged: if (!pressed) offer()

        ToolTip {
            parent: slider.handle
            visible: slider.pressed
            text: Math.round(slider.value) + " dBm"
        }
    }
}
