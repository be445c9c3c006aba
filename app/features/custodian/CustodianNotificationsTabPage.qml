import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// The user's notifications, unread ones tinted with a blue dot, and "Mark All Read" above them.
CustodianTabList {
    id: page

    emptyIcon: "notifications_none"
    emptyText: qsTr("No new notifications.")

    listHeader: Pane {
        width: ListView.view.width
        padding: 0
        leftPadding: Theme.spacingLarge
        rightPadding: Theme.spacingSmall
        bottomPadding: Theme.spacingSmall
        background: null
        contentItem: RowLayout {
            Label {
                Layout.fillWidth: true
                text: qsTr("All Unread")
                font.pixelSize: Theme.fontSmall
                font.weight: Font.Bold
                color: Theme.textSecondary
            }
            TextButton {
                objectName: "markAllReadButton"
                text: qsTr("Mark All Read")
                flat: true
                enabled: !page.controller.changing
                onClicked: page.controller.markAllRead()
            }
        }
    }

    card: ItemDelegate {
        id: row
        required property var modelData
        required property int index
        objectName: "notification" + index
        x: (ListView.view.width - width) / 2
        width: Math.min(ListView.view.width - 2 * Theme.spacingLarge, Theme.contentMaxWidth)
        padding: Theme.spacingLarge
        background: Rectangle {
            objectName: "rowBackground"
            radius: Theme.radius
            color: row.modelData.unread ? Theme.brandLight : Theme.surface
            border.color: Theme.divider
        }
        contentItem: RowLayout {
            spacing: Theme.spacing
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingTiny
                Label {
                    objectName: "notificationTitle"
                    Layout.fillWidth: true
                    text: row.modelData.title
                    elide: Label.ElideRight
                    font.pixelSize: Theme.fontBody + 1
                    font.weight: row.modelData.unread ? Font.Bold : Font.Normal
                    color: Theme.textPrimary
                }
                Label {
                    Layout.fillWidth: true
                    text: row.modelData.body
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                }
            }
            Rectangle {
                objectName: "unreadDot"
                visible: row.modelData.unread
                implicitWidth: 10
                implicitHeight: 10
                radius: 5
                color: Theme.link
            }
        }
    }
}
