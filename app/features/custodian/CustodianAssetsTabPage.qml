import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// The assets in the custodian's custody.
CustodianTabList {
    id: page

    emptyIcon: "inventory_2"
    emptyText: qsTr("No assets currently assigned to you.")

    card: ItemDelegate {
        id: card
        required property var modelData
        required property int index
        objectName: "assetCard" + index
        x: (ListView.view.width - width) / 2
        width: Math.min(ListView.view.width - 2 * Theme.spacingLarge, Theme.contentMaxWidth)
        padding: Theme.spacingLarge
        background: Rectangle {
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.divider
        }
        contentItem: RowLayout {
            spacing: Theme.spacing
            Icon {
                name: "inventory_2"
                color: Theme.brand
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingTiny
                Label {
                    Layout.fillWidth: true
                    text: card.modelData.title
                    elide: Label.ElideRight
                    font.pixelSize: Theme.fontBody + 2
                    font.weight: Font.Bold
                    color: Theme.textPrimary
                }
                Label {
                    Layout.fillWidth: true
                    text: card.modelData.subtitle
                    elide: Label.ElideRight
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textSecondary
                }
            }
            StatusChip {
                objectName: "statusChip"
                text: card.modelData.status
                tint: card.modelData.active ? Theme.success : Theme.link
            }
        }
    }
}
