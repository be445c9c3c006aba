import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquin

// A message with one button; long texts scroll.
AppDialog {
    id: dialog

    contentItem: ScrollView {
        implicitHeight: Math.min(text.implicitHeight, 400)
        contentWidth: availableWidth

        Label {
            id: text
            width: parent ? parent.width : implicitWidth
            text: dialog.args.text || ""
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBody
        }
    }
    footer: DialogFooter {
        TextButton {
            objectName: "dialogConfirm"
            text: dialog.args.okLabel || qsTr("OK")
            flat: true
            Material.foreground: Theme.brand
            onClicked: dialog.answer(true)
        }
    }
}
