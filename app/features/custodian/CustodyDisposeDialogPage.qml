import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// Asks before a disposal is requested, and why.
ColumnLayout {
    id: page

    required property CustodyDisposeDialog controller

    spacing: Theme.spacingLarge

    Label {
        Layout.fillWidth: true
        text: qsTr("Are you sure you want to request disposal for this asset?")
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontBody
        color: Theme.textPrimary
    }
    TextArea {
        objectName: "reasonField"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(implicitHeight, 72)
        placeholderText: qsTr("Disposal Reason")
        wrapMode: TextEdit.Wrap
        text: page.controller.reason
        onTextChanged: page.controller.reason = text
        Material.accent: Theme.brand
    }
    DialogFooter {
        Layout.fillWidth: true
        TextButton {
            objectName: "disposeCancel"
            text: qsTr("Cancel")
            flat: true
            onClicked: page.controller.cancel()
        }
        TextButton {
            objectName: "disposeConfirm"
            text: qsTr("Request Disposal")
            highlighted: true
            Material.accent: Theme.error
            onClicked: page.controller.requestDisposal()
        }
    }
}
