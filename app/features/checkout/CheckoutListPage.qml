import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The checkout inspections assigned to the user; pull down or use the refresh action to fetch again.
AppPage {
    id: page

    required property CheckoutListScreen controller

    screen: controller

    actions: ToolButton {
        objectName: "refreshButton"
        Accessible.name: qsTr("Refresh")
        enabled: !page.controller.loading
        contentItem: Item {
            implicitWidth: 24
            implicitHeight: 24
            Icon {
                anchors.centerIn: parent
                name: "refresh"
                color: "white"
            }
        }
        onClicked: page.controller.load()
    }

    ListView {
        id: list
        objectName: "inspectionList"
        anchors.fill: parent
        topMargin: Theme.spacing
        bottomMargin: Theme.spacing
        spacing: Theme.spacingSmall
        clip: true
        // Pull-to-refresh works in every state, the empty and failed ones included.
        boundsBehavior: Flickable.DragOverBounds
        model: page.controller.loading || page.controller.errorMessage.length > 0 ? [] : page.controller.cards
        onDragEnded: if (contentY < -originY - 80 && !page.controller.loading) page.controller.load()

        delegate: ItemDelegate {
            id: card
            required property var modelData
            required property int index
            objectName: "inspectionCard" + index
            x: (list.width - width) / 2
            width: Math.min(list.width - 2 * Theme.spacingLarge, Theme.contentMaxWidth)
            padding: Theme.spacingLarge
            background: Rectangle {
                radius: Theme.radius
                color: card.down ? Theme.brandLight : Theme.surface
                border.color: Theme.divider
            }
            contentItem: RowLayout {
                spacing: Theme.spacing
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingTiny
                    Label {
                        Layout.fillWidth: true
                        text: card.modelData.title
                        elide: Label.ElideRight
                        font.pixelSize: Theme.fontTitle
                        font.weight: Font.Bold
                        color: Theme.textPrimary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: card.modelData.place
                        elide: Label.ElideRight
                        color: Theme.textSecondary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: card.modelData.expected
                        font.pixelSize: Theme.fontSmall
                        color: Theme.brand
                    }
                }
                Icon {
                    name: "chevron_right"
                    color: Theme.textSecondary
                }
            }
            onClicked: page.controller.openInspection(index)
        }
    }

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: page.controller.loading
        running: visible
    }

    Label {
        objectName: "errorText"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.spacingHuge, Theme.contentMaxWidth)
        visible: !page.controller.loading && page.controller.errorMessage.length > 0
        text: page.controller.errorMessage
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.error
    }

    EmptyState {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: !page.controller.loading && page.controller.errorMessage.length === 0
                 && page.controller.cards.length === 0
        icon: "checklist"
        title: qsTr("No pending checkout inspections")
    }
}
