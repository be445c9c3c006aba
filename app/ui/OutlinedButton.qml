import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// A second choice beside a main button: brand-coloured text, shown as given, in a thin frame, with
// an optional icon before it.
Button {
    id: button

    property string iconName: ""

    Layout.fillWidth: true
    implicitHeight: 48
    flat: true
    Material.foreground: Theme.brand

    background: Rectangle {
        implicitHeight: 40
        radius: 4
        color: button.down ? Theme.brandLight : "transparent"
        border.width: 1
        border.color: button.enabled ? Theme.brand : Theme.divider
    }
    contentItem: RowLayout {
        spacing: Theme.spacingSmall
        Item {
            Layout.fillWidth: true
        }
        Icon {
            visible: button.iconName !== ""
            name: button.iconName
            size: 20
            color: button.enabled ? Theme.brand : Theme.textDisabled
        }
        Label {
            text: button.text
            textFormat: Text.PlainText
            font.pixelSize: Theme.fontBody
            font.weight: Font.Medium
            color: button.enabled ? Theme.brand : Theme.textDisabled
        }
        Item {
            Layout.fillWidth: true
        }
    }
}
