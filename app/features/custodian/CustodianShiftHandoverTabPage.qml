import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// The shift handovers; one waiting for the signed-in user is framed in orange with its accept button.
CustodianTabList {
    id: page

    emptyIcon: "swap_horiz"
    emptyText: qsTr("No shift handovers recorded")

    card: Pane {
        id: card
        required property var modelData
        required property int index
        readonly property bool accepting: page.controller.changing && page.controller.changingId === modelData.id
        objectName: "handoverCard" + index
        x: (ListView.view.width - width) / 2
        width: Math.min(ListView.view.width - 2 * Theme.spacingLarge, Theme.contentMaxWidth)
        padding: Theme.spacingLarge
        background: Rectangle {
            objectName: "cardFrame"
            radius: Theme.radius
            color: Theme.surface
            border.color: card.modelData.canAccept ? Theme.warning : Theme.divider
            border.width: card.modelData.canAccept ? 2 : 1
        }
        contentItem: ColumnLayout {
            spacing: Theme.spacingSmall
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacing
                Label {
                    Layout.fillWidth: true
                    text: card.modelData.title
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.fontBody + 2
                    font.weight: Font.Bold
                    color: Theme.textPrimary
                }
                StatusChip {
                    objectName: "statusBadge"
                    text: card.modelData.status
                    tint: card.modelData.tone === "success" ? Theme.success
                        : card.modelData.tone === "warning" ? Theme.warning : Theme.textSecondary
                }
            }
            Label {
                Layout.fillWidth: true
                text: card.modelData.people
                wrapMode: Text.Wrap
                color: Theme.textSecondary
            }
            Label {
                objectName: "countText"
                visible: text.length > 0
                text: card.modelData.countText
                font.pixelSize: Theme.fontSmall
                font.weight: Font.Medium
                color: Theme.textPrimary
            }
            Flow {
                Layout.fillWidth: true
                visible: card.modelData.chips.length > 0
                spacing: Theme.spacingTiny
                Repeater {
                    model: card.modelData.chips
                    StatusChip {
                        required property string modelData
                        text: modelData
                        tint: Theme.brand
                    }
                }
            }
            Label {
                objectName: "moreText"
                visible: text.length > 0
                text: card.modelData.moreText
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
            PrimaryButton {
                objectName: "acceptButton"
                visible: card.modelData.canAccept
                text: qsTr("Accept Handover")
                color: Theme.success
                busy: card.accepting
                onClicked: page.controller.acceptHandover(card.modelData.id)
            }
        }
    }
}
