import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquin

// A question with a cancel and a confirm button; the confirm button is red for destructive actions.
AppDialog {
    id: dialog

    contentItem: Label {
        text: dialog.args.text || ""
        wrapMode: Text.Wrap
        color: Theme.textSecondary
        font.pixelSize: Theme.fontBody
    }
    footer: DialogFooter {
        TextButton {
            objectName: "dialogCancel"
            text: dialog.args.cancelLabel || qsTr("Cancel")
            flat: true
            onClicked: dialog.answer(false)
        }
        TextButton {
            objectName: "dialogConfirm"
            text: dialog.args.confirmLabel || qsTr("OK")
            flat: !dialog.args.destructive
            highlighted: dialog.args.destructive === true
            Material.background: dialog.args.destructive ? Theme.error : "transparent"
            Material.foreground: dialog.args.destructive ? "white" : Theme.brand
            onClicked: dialog.answer(true)
        }
    }
}
