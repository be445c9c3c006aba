import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// Everything waiting for the server, grouped by queue, with "Send now", export, and per item its state,
// the server's last answer, and retry or discard.
AppPage {
    id: page

    required property OutboxScreen controller

    screen: controller
    actions: [
        ToolButton {
            objectName: "exportButton"
            visible: page.controller.count > 0
            Accessible.name: qsTr("Export to a file")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Export to a file")
            contentItem: Item {
                implicitWidth: 24
                implicitHeight: 24
                Icon {
                    anchors.centerIn: parent
                    name: "download"
                    color: "white"
                }
            }
            onClicked: page.controller.exportAll()
        }
    ]

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: page.controller.loading
        running: visible
    }

    EmptyState {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: !page.controller.loading && page.controller.count === 0
        icon: "cloud_done"
        iconColor: Theme.success
        title: qsTr("Nothing waiting")
        text: qsTr("Everything recorded on this device has reached the server.")
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !page.controller.loading && page.controller.count > 0
        spacing: 0

        Pane {
            Layout.fillWidth: true
            padding: Theme.spacingLarge
            Material.elevation: 1
            background: Rectangle {
                color: Theme.surface
            }

            RowLayout {
                anchors.fill: parent
                spacing: Theme.spacingLarge

                Label {
                    objectName: "summary"
                    Layout.fillWidth: true
                    text: page.controller.refusedCount > 0
                          ? qsTr("%1 waiting · %2 refused by the server").arg(page.controller.count)
                                .arg(page.controller.refusedCount)
                          : qsTr("%1 waiting").arg(page.controller.count)
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.fontBody
                    color: page.controller.refusedCount > 0 ? Theme.error : Theme.textPrimary
                }
                PrimaryButton {
                    objectName: "sendNowButton"
                    Layout.fillWidth: false
                    Layout.preferredWidth: 160
                    text: qsTr("Send now")
                    busy: page.controller.busy
                    onClicked: page.controller.sendNow()
                }
            }
        }

        ListView {
            id: list
            objectName: "outboxList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.controller.items
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}
            section.property: "queueTitle"
            section.delegate: SectionHeader {
                required property string section
                text: section
            }
            delegate: OutboxItemTile {
                width: ListView.view ? ListView.view.width : 0
                busy: page.controller.busy
                onRetryClicked: page.controller.retry(key)
                onDiscardClicked: page.controller.discard(key)
            }
        }
    }
}
