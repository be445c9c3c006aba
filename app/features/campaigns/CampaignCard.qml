import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// A tappable card of the campaign and room lists: icon, title, a secondary line, an optional status
// line and a forward arrow.
ItemDelegate {
    id: card

    property string symbol: "inventory"
    property color iconColor: Theme.brand
    property string title: ""
    property string subtitle: ""
    property string status: ""
    property string statusIcon: ""
    property color statusColor: Theme.textSecondary

    implicitHeight: Math.max(72, row.implicitHeight + 2 * Theme.spacing)
    background: Rectangle {
        color: card.down ? Theme.brandLight : Theme.surface
        radius: Theme.radius
        border.color: Theme.divider
    }

    contentItem: RowLayout {
        id: row
        spacing: Theme.spacingLarge

        Icon {
            name: card.symbol
            color: card.iconColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: card.title
                elide: Text.ElideRight
                font.pixelSize: Theme.fontBody + 2
                font.weight: Font.Medium
                color: Theme.textPrimary
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: card.subtitle
                elide: Text.ElideRight
                color: Theme.textSecondary
            }
            RowLayout {
                visible: card.status.length > 0
                spacing: Theme.spacingTiny
                Icon {
                    visible: card.statusIcon.length > 0
                    name: card.statusIcon
                    size: 18
                    color: card.statusColor
                }
                Label {
                    text: card.status
                    font.weight: Font.Medium
                    color: card.statusColor
                }
            }
        }
        Icon {
            name: "chevron_right"
            color: Theme.textDisabled
        }
    }
}
