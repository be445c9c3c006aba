import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// A scanned asset in brief and what can be done with it here. The sheet's frame draws the drag handle.
Item {
    id: page

    required property AssetActionSheet controller

    implicitHeight: column.implicitHeight + Theme.spacingLarge

    component InfoRow: RowLayout {
        id: row

        property string label: ""
        property string value: ""
        property bool mono: false

        Layout.fillWidth: true
        spacing: Theme.spacingSmall

        Label {
            Layout.preferredWidth: 80
            Layout.alignment: Qt.AlignTop
            text: row.label
            color: Theme.textSecondary
            font.pixelSize: Theme.fontBody
        }
        Label {
            Layout.fillWidth: true
            text: row.value
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font.family: row.mono ? "monospace" : Qt.application.font.family
            font.pixelSize: Theme.fontBody
            color: Theme.textPrimary
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: Theme.spacingLarge
        anchors.rightMargin: Theme.spacingLarge
        spacing: Theme.spacingSmall

        Label {
            objectName: "assetName"
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.spacingSmall
            text: page.controller.name
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontHeadline
            font.weight: Font.Bold
            color: Theme.textPrimary
        }
        InfoRow {
            objectName: "statusRow"
            label: qsTr("Status")
            value: page.controller.status
        }
        InfoRow {
            objectName: "qrRow"
            label: qsTr("QR")
            value: page.controller.qrCode
            mono: true
        }
        InfoRow {
            objectName: "locationRow"
            visible: page.controller.location.length > 0
            label: qsTr("Location")
            value: page.controller.location
            mono: true
        }
        InfoRow {
            objectName: "rfidRow"
            visible: page.controller.rfidTag.length > 0
            label: qsTr("RFID")
            value: page.controller.rfidTag
            mono: true
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacingSmall
            spacing: Theme.spacingSmall

            PrimaryButton {
                objectName: "detailsButton"
                Layout.preferredWidth: 1
                text: qsTr("Details")
                onClicked: page.controller.openDetails()
            }
            OutlinedButton {
                objectName: "statusButton"
                Layout.preferredWidth: 1
                text: qsTr("Status")
                onClicked: page.controller.updateStatus()
            }
        }
        TextButton {
            objectName: "reportIssueButton"
            Layout.fillWidth: true
            flat: true
            text: qsTr("Report Issue")
            Material.foreground: Theme.error
            onClicked: page.controller.reportIssue()
        }
    }
}
