import QtQuick
import Velquin

// A rounded label for a state ("Found", "Missing", "Offline"): tinted background, coloured text,
// or white text on the full colour when `filled`.
Rectangle {
    id: chip

    property alias text: label.text
    property color tint: Theme.brand
    property bool filled: false

    implicitWidth: label.implicitWidth + 2 * Theme.spacing
    implicitHeight: label.implicitHeight + Theme.spacingSmall
    radius: height / 2
    color: filled ? chip.tint : Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, 0.12)
    border.width: filled ? 0 : 1
    border.color: Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, 0.4)

    Text {
        id: label
        anchors.centerIn: parent
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSmall
        font.weight: Font.Medium
        color: chip.filled ? "white" : chip.tint
    }
}
