import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquin

// A one-line text input; OK (or Enter) answers the text, Cancel answers nothing.
AppDialog {
    id: dialog

    onOpened: field.field.forceActiveFocus()

    contentItem: LabeledTextField {
        id: field
        objectName: "promptField"
        label: dialog.args.label || ""
        text: dialog.args.text || ""
        onAccepted: dialog.answer(field.text)
    }
    footer: DialogFooter {
        TextButton {
            objectName: "dialogCancel"
            text: qsTr("Cancel")
            flat: true
            onClicked: dialog.answer(undefined)
        }
        TextButton {
            objectName: "dialogConfirm"
            text: dialog.args.okLabel || qsTr("OK")
            flat: true
            Material.foreground: Theme.brand
            onClicked: dialog.answer(field.text)
        }
    }
}
