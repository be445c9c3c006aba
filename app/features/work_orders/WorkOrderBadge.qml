import QtQuick
import QtQuick.Controls
import Velquin

// A small rounded badge: the text in its colour on a 15 % tint of it.
Rectangle {
    id: badge

    property alias text: label.text
    property string colorName: "grey"
    readonly property color tint: Theme.colorNamed(colorName)

    implicitWidth: label.implicitWidth + 2 * Theme.spacingSmall
    implicitHeight: label.implicitHeight + Theme.spacingTiny
    radius: 6
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)

    Label {
        id: label
        anchors.centerIn: parent
        font.pixelSize: Theme.fontSmall
        font.weight: Font.Medium
        color: badge.tint
    }
}
