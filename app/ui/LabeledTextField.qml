import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// A text field with its label above and an error line below it.
ColumnLayout {
    id: root

    property alias label: caption.text
    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias echoMode: field.echoMode
    property alias inputMethodHints: field.inputMethodHints
    property alias field: field
    property string errorText: ""

    signal accepted()

    Layout.fillWidth: true
    spacing: 2

    Label {
        id: caption
        visible: text.length > 0
        font.pixelSize: Theme.fontSmall
        font.weight: Font.Medium
        color: root.errorText.length > 0 ? Theme.error : (field.activeFocus ? Theme.brand : Theme.textSecondary)
    }
    TextField {
        id: field
        Layout.fillWidth: true
        selectByMouse: true
        Material.accent: root.errorText.length > 0 ? Theme.error : Theme.brand
        onAccepted: root.accepted()
    }
    HintText {
        objectName: "fieldError"
        Layout.fillWidth: true
        text: root.errorText
    }
}
