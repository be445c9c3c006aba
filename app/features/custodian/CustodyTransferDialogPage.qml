import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// Whom to hand the asset to, and why; "Transfer" waits for a recipient.
ColumnLayout {
    id: page

    required property CustodyTransferDialog controller

    spacing: Theme.spacingLarge

    ChoiceComboBox {
        objectName: "recipientBox"
        Layout.fillWidth: true
        model: page.controller.recipients
        placeholder: qsTr("Select Recipient")
        chosenIndex: page.controller.chosenIndex
        onActivated: index => page.controller.chosenIndex = index
    }
    TextArea {
        objectName: "notesField"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(implicitHeight, 72)
        placeholderText: qsTr("Notes (optional)")
        wrapMode: TextEdit.Wrap
        text: page.controller.notes
        onTextChanged: page.controller.notes = text
        Material.accent: Theme.brand
    }
    DialogFooter {
        Layout.fillWidth: true
        TextButton {
            objectName: "transferCancel"
            text: qsTr("Cancel")
            flat: true
            onClicked: page.controller.cancel()
        }
        TextButton {
            objectName: "transferConfirm"
            text: qsTr("Transfer")
            flat: true
            enabled: page.controller.canTransfer
            Material.foreground: Theme.brand
            onClicked: page.controller.transfer()
        }
    }
}
