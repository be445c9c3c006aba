import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// One approval request: its kind and time, what it is about, who raised it and why, and the decision.
Pane {
    id: root

    property var card: ({})

    signal approveClicked()
    signal rejectClicked()

    padding: Theme.spacingLarge
    Material.background: Theme.surface
    Material.elevation: 1

    contentItem: ColumnLayout {
        spacing: Theme.spacingSmall

        RowLayout {
            Layout.fillWidth: true
            StatusChip {
                objectName: "kindChip"
                text: root.card.kind || ""
                tint: Theme.link
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "createdAt"
                text: root.card.createdAt || ""
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
        }
        Label {
            objectName: "assetLine"
            visible: text.length > 0
            Layout.fillWidth: true
            text: root.card.asset || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.weight: Font.Bold
            color: Theme.textPrimary
        }
        Label {
            objectName: "targetUserLine"
            visible: text.length > 0
            Layout.fillWidth: true
            text: root.card.targetUser || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.weight: Font.Bold
            color: Theme.textPrimary
        }
        Label {
            objectName: "initiatorLine"
            Layout.fillWidth: true
            text: root.card.initiator || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textSecondary
        }
        Label {
            objectName: "reasonLine"
            visible: text.length > 0
            Layout.fillWidth: true
            text: root.card.reason || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.italic: true
            color: Theme.textPrimary
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Theme.spacingSmall
            Button {
                objectName: "rejectButton"
                text: qsTr("Reject")
                flat: true
                font.capitalization: Font.MixedCase
                implicitHeight: 48
                contentItem: RowLayout {
                    spacing: Theme.spacingTiny
                    Icon {
                        name: "close"
                        color: root.enabled ? Theme.error : Theme.textDisabled
                    }
                    Label {
                        text: qsTr("Reject")
                        font.weight: Font.Medium
                        color: root.enabled ? Theme.error : Theme.textDisabled
                    }
                }
                background: Rectangle {
                    implicitHeight: 36
                    radius: 4
                    color: "transparent"
                    border.width: 1
                    border.color: root.enabled ? Theme.error : Theme.divider
                }
                onClicked: root.rejectClicked()
            }
            Button {
                objectName: "approveButton"
                text: qsTr("Approve")
                highlighted: true
                font.capitalization: Font.MixedCase
                Material.background: Theme.success
                implicitHeight: 48
                contentItem: RowLayout {
                    spacing: Theme.spacingTiny
                    Icon {
                        name: "check"
                        color: "white"
                    }
                    Label {
                        text: qsTr("Approve")
                        font.weight: Font.Medium
                        color: "white"
                    }
                }
                onClicked: root.approveClicked()
            }
        }
    }
}
