import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// The guest loans still out; an overdue one stands out in red. A tap (or its menu button) resolves it.
CustodianTabList {
    id: page

    emptyIcon: "hotel"
    emptyText: qsTr("No active guest loans")

    card: ItemDelegate {
        id: card
        required property var modelData
        required property int index
        readonly property bool overdue: modelData.overdue
        objectName: "loanCard" + index
        x: (ListView.view.width - width) / 2
        width: Math.min(ListView.view.width - 2 * Theme.spacingLarge, Theme.contentMaxWidth)
        padding: Theme.spacingLarge
        background: Rectangle {
            objectName: "cardFrame"
            radius: Theme.radius
            color: card.down ? Theme.brandLight : Theme.surface
            border.color: card.overdue ? Theme.error : Theme.divider
            border.width: card.overdue ? 2 : 1
        }
        contentItem: RowLayout {
            spacing: Theme.spacing
            Icon {
                objectName: "loanIcon"
                name: "hotel"
                color: card.overdue ? Theme.error : Theme.link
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
                    text: card.modelData.guest
                    elide: Label.ElideRight
                    color: Theme.textSecondary
                }
                RowLayout {
                    spacing: Theme.spacingTiny
                    Icon {
                        objectName: "dueIcon"
                        name: card.overdue ? "warning" : "schedule"
                        size: 16
                        color: card.overdue ? Theme.error : Theme.textSecondary
                    }
                    Label {
                        objectName: "dueText"
                        text: card.modelData.due
                        font.pixelSize: Theme.fontSmall
                        font.weight: card.overdue ? Font.Bold : Font.Normal
                        color: card.overdue ? Theme.error : Theme.textSecondary
                    }
                    Label {
                        objectName: "overdueMark"
                        visible: card.overdue
                        text: qsTr("OVERDUE")
                        font.pixelSize: 10
                        font.weight: Font.Bold
                        color: Theme.error
                    }
                }
            }
            ToolButton {
                objectName: "moreButton"
                Accessible.name: qsTr("Resolve loan")
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Icon {
                        anchors.centerIn: parent
                        name: "more_vert"
                        color: Theme.textSecondary
                    }
                }
                onClicked: page.controller.showResolveDialog(card.index)
            }
        }
        onClicked: page.controller.showResolveDialog(index)
    }
}
