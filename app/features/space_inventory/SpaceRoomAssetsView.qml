import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The room's assets by category under a header card, with the submit button once something is found.
ColumnLayout {
    id: view

    required property SpaceInventoryScreen controller

    spacing: 0

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: view.controller.totalCount === 0

        EmptyState {
            objectName: "emptyRoom"
            anchors.centerIn: parent
            icon: "inventory_2"
            title: qsTr("No assets registered in this room")
            text: qsTr("Assets appear here after syncing from the web portal.")
        }
    }

    ListView {
        id: list
        objectName: "roomAssetList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        visible: view.controller.totalCount > 0
        clip: true
        reuseItems: true
        model: view.controller.roomAssets
        ScrollBar.vertical: ScrollBar {}
        bottomMargin: Theme.spacingLarge

        header: Item {
            width: list.width
            implicitHeight: headerCard.implicitHeight + 2 * Theme.spacingLarge

            Pane {
                id: headerCard
                objectName: "roomHeaderCard"
                x: Theme.spacingLarge
                y: Theme.spacingLarge
                width: parent.width - 2 * Theme.spacingLarge
                padding: Theme.spacingLarge
                Material.background: Theme.surface
                Material.elevation: 1

                RowLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: Theme.spacingLarge

                    Icon {
                        name: "meeting_room"
                        size: 40
                        color: Theme.brand
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: view.controller.spaceName
                            elide: Text.ElideRight
                            font.pixelSize: Theme.fontTitle
                            font.weight: Font.Bold
                            color: Theme.textPrimary
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: text !== ""
                            text: view.controller.spaceType
                            elide: Text.ElideRight
                            color: Theme.textSecondary
                        }
                        Label {
                            objectName: "foundSummary"
                            Layout.fillWidth: true
                            text: qsTr("%1 / %2 Assets Found").arg(view.controller.foundCount)
                                                                .arg(view.controller.totalCount)
                            font.weight: Font.Medium
                            color: view.controller.foundCount > 0 ? Theme.success : Theme.textSecondary
                        }
                    }
                    Button {
                        objectName: "scanCodeButton"
                        text: qsTr("Scan Code")
                        onClicked: view.controller.scanBarcodeOrQr()
                    }
                }
            }
        }

        delegate: SpaceInventoryLine {
            controller: view.controller
        }
    }

    Pane {
        objectName: "roomFooter"
        // Messages keep clear of this button.
        readonly property bool isPageFooter: true
        Layout.fillWidth: true
        visible: view.controller.foundCount > 0 && view.controller.totalCount > 0
        Material.background: Theme.surface
        Material.elevation: 4
        padding: Theme.spacingSmall

        PrimaryButton {
            objectName: "submitRoomButton"
            anchors.left: parent.left
            anchors.right: parent.right
            text: qsTr("Submit Sweep (%1/%2 Found)").arg(view.controller.foundCount).arg(view.controller.totalCount)
            busy: view.controller.submitting
            color: Theme.success
            onClicked: view.controller.submitSweep()
        }
    }
}
