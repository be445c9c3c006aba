import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The work-orders tab: the title, the status filter chips and the cards; pull the list down (or use
// the refresh button) to read the database again.
Item {
    id: page

    required property WorkOrdersScreen controller

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingLarge
            Layout.rightMargin: Theme.spacingSmall
            Layout.topMargin: Theme.spacingSmall
            Label {
                objectName: "workOrdersTitle"
                Layout.fillWidth: true
                text: page.controller.title
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            ToolButton {
                objectName: "refreshWorkOrders"
                Accessible.name: qsTr("Refresh")
                enabled: !page.controller.loading
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Icon {
                        anchors.centerIn: parent
                        name: "refresh"
                        color: Theme.textSecondary
                    }
                }
                onClicked: page.controller.load()
            }
        }

        ListView {
            id: filterRow
            objectName: "filterRow"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            orientation: ListView.Horizontal
            spacing: Theme.spacingSmall
            leftMargin: Theme.spacingLarge
            rightMargin: Theme.spacingLarge
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: page.controller.filters
            delegate: AbstractButton {
                id: chip
                required property string modelData
                readonly property bool selected: page.controller.filter === modelData
                objectName: "filter_" + modelData
                y: ListView.view ? (ListView.view.height - height) / 2 : 0
                implicitWidth: chipLabel.implicitWidth + 2 * Theme.spacing
                implicitHeight: 32
                Accessible.name: modelData
                onClicked: page.controller.selectFilter(modelData)
                background: Rectangle {
                    radius: height / 2
                    color: chip.selected ? Theme.brand : Theme.surface
                    border.width: chip.selected ? 0 : 1
                    border.color: Theme.divider
                }
                contentItem: Label {
                    id: chipLabel
                    text: chip.modelData
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Theme.fontBody
                    font.weight: chip.selected ? Font.Medium : Font.Normal
                    color: chip.selected ? "white" : Theme.textPrimary
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "workOrdersLoading"
                anchors.centerIn: parent
                visible: page.controller.loading
                running: visible
                Material.accent: Theme.brand
            }
            EmptyState {
                objectName: "noWorkOrders"
                anchors.centerIn: parent
                visible: !page.controller.loading && page.controller.orders.count === 0
                icon: "assignment"
                title: qsTr("No work orders")
                text: page.controller.filter === "All"
                      ? qsTr("Work orders assigned to you arrive when you sync from the home screen.")
                      : qsTr("No work order has the status \u201c%1\u201d.").arg(page.controller.filter)
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: Theme.spacingTiny
                visible: orderList.visible && orderList.dragging
                         && orderList.contentY < orderList.originY - orderList.topMargin - 64
                text: qsTr("Release to refresh")
                color: Theme.textSecondary
                font.pixelSize: Theme.fontSmall
            }
            ListView {
                id: orderList
                objectName: "workOrderList"
                anchors.fill: parent
                visible: !page.controller.loading && count > 0
                clip: true
                topMargin: Theme.spacingSmall
                bottomMargin: Theme.spacingLarge
                spacing: Theme.spacingSmall
                model: page.controller.orders
                ScrollBar.vertical: ScrollBar {}
                // Pulled down past the top and let go: read the database again.
                onDragEnded: if (contentY < originY - topMargin - 64) page.controller.load()

                delegate: ItemDelegate {
                    id: card
                    required property int index
                    required property string title
                    required property string subtitle
                    required property string status
                    required property string statusColor
                    required property string priorityColor
                    objectName: "workOrderCard"
                    x: Theme.spacingLarge
                    width: Math.min(ListView.view ? ListView.view.width - 2 * Theme.spacingLarge : 0, 960)
                    height: 72
                    onClicked: page.controller.showDetail(index)
                    background: Rectangle {
                        radius: Theme.radius
                        color: card.down ? Theme.brandLight : Theme.surface
                        border.width: 1
                        border.color: Theme.divider
                    }
                    contentItem: RowLayout {
                        spacing: Theme.spacing
                        Rectangle {
                            objectName: "priorityDot"
                            implicitWidth: 10
                            implicitHeight: 10
                            radius: 5
                            color: Theme.colorNamed(card.priorityColor)
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: card.title
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: Theme.fontBody
                                font.weight: Font.Medium
                                color: Theme.textPrimary
                            }
                            Label {
                                Layout.fillWidth: true
                                text: card.subtitle
                                elide: Text.ElideRight
                                font.pixelSize: Theme.fontSmall
                                color: Theme.textSecondary
                            }
                        }
                        WorkOrderBadge {
                            objectName: "statusBadge"
                            text: card.status
                            colorName: card.statusColor
                        }
                    }
                }
            }
        }
    }
}
