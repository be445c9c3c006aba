import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// Bulk tag commissioning: the pending and done assets, "Write All" and the run's progress.
AppPage {
    id: page

    required property CommissionScreen controller
    readonly property bool empty: controller.loaded && controller.pendingCount === 0 && controller.doneCount === 0

    screen: controller

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: !page.controller.loaded
        running: visible
    }

    EmptyState {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: page.empty
        icon: "check_circle"
        iconColor: Theme.success
        title: qsTr("No assets to tag")
        text: qsTr("Sync data from the server first")
    }

    ColumnLayout {
        anchors.fill: parent
        visible: page.controller.loaded && !page.empty
        spacing: 0

        ProgressBar {
            objectName: "runProgress"
            Layout.fillWidth: true
            visible: page.controller.writing && page.controller.currentIndex >= 0
            value: page.controller.progress
        }
        Label {
            objectName: "statusMessage"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingLarge
            Layout.rightMargin: Theme.spacingLarge
            Layout.topMargin: Theme.spacingSmall
            visible: text.length > 0
            text: page.controller.message
            wrapMode: Text.Wrap
            color: Theme.textSecondary
        }
        PrimaryButton {
            objectName: "writeAllButton"
            Layout.leftMargin: Theme.spacingLarge
            Layout.rightMargin: Theme.spacingLarge
            Layout.topMargin: Theme.spacingSmall
            visible: page.controller.pendingCount > 0 && !page.controller.writing
            text: qsTr("Write All (%1)").arg(page.controller.pendingCount)
            contentItem: RowLayout {
                spacing: Theme.spacingSmall
                Item { Layout.fillWidth: true }
                Icon {
                    name: "edit_note"
                    color: "white"
                }
                Label {
                    text: qsTr("Write All (%1)").arg(page.controller.pendingCount)
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.Medium
                    color: "white"
                }
                Item { Layout.fillWidth: true }
            }
            onClicked: page.controller.writeAll()
        }
        ListView {
            objectName: "assetList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: Theme.spacingSmall
            clip: true
            model: page.controller.list
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}
            delegate: TagAssetTile {
                width: ListView.view ? ListView.view.width : 0
                pendingAction: "edit"
                tappable: !page.controller.writing
                onTapped: assetId => page.controller.writeSingle(assetId)
            }
        }
    }
}
