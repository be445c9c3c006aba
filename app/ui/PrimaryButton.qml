import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The full-width main action of a form. While `busy` it shows a small progress circle and ignores
// clicks; `color` turns it into a success (green) or destructive (red) action.
Button {
    id: button

    property bool busy: false
    property color color: Theme.brand

    Layout.fillWidth: true
    implicitHeight: 48
    highlighted: true
    enabled: !busy
    Material.background: color
    Material.foreground: "white"

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: Math.max(label.implicitHeight, 24)

        Label {
            id: label
            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            font.pixelSize: Theme.fontBody
            font.weight: Font.Medium
            color: button.enabled ? "white" : Theme.textDisabled
        }
        BusyIndicator {
            objectName: "buttonBusy"
            anchors.centerIn: parent
            width: 24
            height: 24
            padding: 0
            visible: button.busy
            running: button.busy
            Material.accent: Theme.brand
        }
    }
}
