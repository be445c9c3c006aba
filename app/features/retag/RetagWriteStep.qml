import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The replacement code, its write onto a blank tag and, once written, the confirmation.
ColumnLayout {
    id: step

    required property RetagScreen controller

    spacing: Theme.spacingSmall

    Label {
        text: qsTr("New Code")
        font.pixelSize: Theme.fontSmall
        color: Theme.textSecondary
    }
    Label {
        objectName: "newCode"
        Layout.fillWidth: true
        text: step.controller.newCode
        wrapMode: Text.WrapAnywhere
        font.family: "monospace"
        font.pixelSize: Theme.fontTitle
        font.weight: Font.Bold
        color: Theme.textPrimary
    }
    Label {
        Layout.fillWidth: true
        Layout.bottomMargin: Theme.spacing
        text: qsTr("Place a blank tag near the reader and tap Write")
        wrapMode: Text.Wrap
        color: Theme.textSecondary
    }
    RowLayout {
        visible: step.controller.writtenOk
        spacing: Theme.spacingSmall
        Icon {
            name: "check_circle"
            color: Theme.success
        }
        Label {
            objectName: "writtenOk"
            text: qsTr("Tag written successfully!")
            font.weight: Font.Medium
            color: Theme.success
        }
    }
    Label {
        objectName: "retagMessage"
        visible: step.controller.message !== "" && !step.controller.writtenOk
        Layout.fillWidth: true
        text: step.controller.message
        wrapMode: Text.Wrap
        color: Theme.warning
    }
    Button {
        id: writeButton
        objectName: "writeButton"
        visible: !step.controller.writtenOk
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacingSmall
        implicitHeight: 48
        enabled: !step.controller.writing
        highlighted: true
        Material.background: Theme.brand
        onClicked: step.controller.writeAndVerify()

        contentItem: RowLayout {
            spacing: Theme.spacingSmall
            Item {
                Layout.fillWidth: true
            }
            BusyIndicator {
                visible: step.controller.writing
                running: step.controller.writing
                implicitWidth: 24
                implicitHeight: 24
                padding: 0
                Material.accent: Theme.brand
            }
            Label {
                text: step.controller.writing ? qsTr("Writing...") : qsTr("Write & Verify")
                textFormat: Text.PlainText
                font.pixelSize: Theme.fontBody
                font.weight: Font.Medium
                color: writeButton.enabled ? "white" : Theme.textDisabled
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
    PrimaryButton {
        objectName: "confirmButton"
        visible: step.controller.writtenOk
        Layout.topMargin: Theme.spacingSmall
        text: qsTr("Confirm — Tag Replaced")
        color: Theme.success
        busy: step.controller.confirming
        onClicked: step.controller.confirm()
    }
}
