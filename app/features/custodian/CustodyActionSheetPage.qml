import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// A scanned asset: what it is, its custody status, and the custody actions the user may take here (or,
// for an asset another user holds, whom to ask). The sheet's frame draws the drag handle.
Item {
    id: page

    required property CustodyActionSheet controller

    implicitHeight: column.implicitHeight + Theme.spacingLarge

    function statusTint(kind) {
        switch (kind) {
        case CustodyActionSheet.Active: return Theme.success
        case CustodyActionSheet.Pending: return Theme.accent
        case CustodyActionSheet.Unassigned: return Theme.textDisabled
        default: return Theme.textSecondary
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 0

        // A positioner, not a layout: a wrapped caption first measured at no width grows back to its
        // one line later, and a nested layout then left the chip where the tall caption had put it.
        Column {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingLarge
            Layout.rightMargin: Theme.spacingLarge
            Layout.bottomMargin: Theme.spacingSmall
            spacing: Theme.spacingTiny

            Label {
                objectName: "assetName"
                width: parent.width
                visible: page.controller.hasAsset
                text: page.controller.assetName
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            Label {
                objectName: "assetCaption"
                width: parent.width
                visible: page.controller.hasAsset
                text: page.controller.assetCaption
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.pixelSize: Theme.fontBody
                color: Theme.textSecondary
            }
            Item {
                visible: page.controller.hasAsset
                width: parent.width
                height: status.height + Theme.spacingTiny
                StatusChip {
                    id: status
                    objectName: "custodyStatus"
                    anchors.bottom: parent.bottom
                    text: page.controller.statusLabel
                    tint: page.statusTint(page.controller.statusKind)
                }
            }
            Label {
                objectName: "scannedCode"
                width: parent.width
                visible: !page.controller.hasAsset
                text: qsTr("QR Code: ") + page.controller.code
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.pixelSize: Theme.fontBody
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            Label {
                objectName: "noDetails"
                visible: !page.controller.hasAsset
                text: qsTr("Could not load asset details.")
                font.pixelSize: Theme.fontBody
                color: Theme.textSecondary
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.divider
        }

        Repeater {
            model: page.controller.rows
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                readonly property color tint: modelData.destructive ? Theme.error : Theme.brand
                objectName: "custodyAction" + index
                Layout.fillWidth: true
                implicitHeight: modelData.subtitle ? 72 : 56
                enabled: !page.controller.busy
                onClicked: page.controller.choose(index)

                contentItem: RowLayout {
                    spacing: Theme.spacingLarge
                    Icon {
                        name: {
                            switch (row.modelData.kind) {
                            case CustodyActionSheet.Accept: return "check_circle"
                            case CustodyActionSheet.Reject: return "cancel"
                            case CustodyActionSheet.Return: return "assignment_return"
                            case CustodyActionSheet.DisposeDialog: return "delete_forever"
                            default: return "swap_horiz"
                            }
                        }
                        color: row.enabled ? row.tint : Theme.textDisabled
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.title
                            font.pixelSize: Theme.fontBody
                            font.weight: Font.Medium
                            color: row.modelData.destructive ? Theme.error : Theme.textPrimary
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: text.length > 0
                            text: row.modelData.subtitle
                            font.pixelSize: Theme.fontSmall
                            color: Theme.textSecondary
                            wrapMode: Text.Wrap
                        }
                    }
                    BusyIndicator {
                        visible: page.controller.busy && row.modelData.kind <= CustodyActionSheet.Return
                        running: visible
                        implicitWidth: 24
                        implicitHeight: 24
                        padding: 0
                    }
                }
            }
        }

        RowLayout {
            objectName: "custodyLocked"
            visible: page.controller.locked
            Layout.fillWidth: true
            Layout.margins: Theme.spacingLarge
            spacing: Theme.spacingLarge
            Icon {
                name: "lock"
                color: Theme.textSecondary
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("This asset is currently under active custody by another user. Contact a manager to reassign.")
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontBody
                color: Theme.textSecondary
            }
        }
    }
}
