import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// One room's inventory: the room's assets, or in sweep mode the dashboard and the assets as two tabs.
AppPage {
    id: page

    required property SpaceInventoryScreen controller
    readonly property bool wide: width >= 720

    screen: controller

    actions: [
        ToolButton {
            objectName: "syncRefreshButton"
            visible: !page.controller.sweepMode
            Accessible.name: qsTr("Sync & Refresh")
            ToolTip.visible: hovered && !page.wide
            ToolTip.text: Accessible.name
            contentItem: RowLayout {
                spacing: Theme.spacingSmall
                Icon {
                    name: "sync"
                    color: "white"
                }
                Label {
                    visible: page.wide
                    text: qsTr("Sync & Refresh")
                    textFormat: Text.PlainText
                    color: "white"
                }
            }
            onClicked: page.controller.load(true)
        },
        ToolButton {
            objectName: "sweepRoomButton"
            visible: !page.controller.sweepMode
            enabled: !page.controller.loading
            Accessible.name: qsTr("Sweep This Room")
            ToolTip.visible: hovered && !page.wide
            ToolTip.text: Accessible.name
            contentItem: RowLayout {
                spacing: Theme.spacingSmall
                opacity: enabled ? 1 : 0.5
                Icon {
                    name: "sensors"
                    color: "white"
                }
                Label {
                    visible: page.wide
                    text: qsTr("Sweep This Room")
                    color: "white"
                }
            }
            onClicked: page.controller.enterSweepMode()
        },
        TextButton {
            objectName: "exitSweepButton"
            visible: page.controller.sweepMode
            text: qsTr("Exit Sweep")
            flat: true
            Material.foreground: "white"
            onClicked: page.controller.exitSweepMode()
        }
    ]

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "appBarExtension"
            Layout.fillWidth: true
            visible: locationLine.visible || tabs.visible
            implicitHeight: extension.implicitHeight
            color: Theme.brand

            ColumnLayout {
                id: extension
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0

                Label {
                    id: locationLine
                    objectName: "locationLine"
                    Layout.fillWidth: true
                    Layout.leftMargin: Theme.spacingLarge
                    Layout.rightMargin: Theme.spacingLarge
                    Layout.bottomMargin: Theme.spacingSmall
                    visible: page.controller.locationLine !== ""
                    text: page.controller.locationLine
                    elide: Text.ElideRight
                    font.pixelSize: Theme.fontSmall
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
                TabBar {
                    id: tabs
                    objectName: "sweepTabs"
                    Layout.fillWidth: true
                    visible: page.controller.sweepMode
                    currentIndex: page.controller.currentTab
                    Material.background: Theme.brand
                    Material.foreground: "white"
                    Material.accent: "white"
                    onCurrentIndexChanged: page.controller.currentTab = currentIndex

                    TabButton {
                        text: qsTr("Sweep Dashboard")
                    }
                    TabButton {
                        text: qsTr("Room Assets")
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                visible: page.controller.loading
                running: visible
            }

            EmptyState {
                objectName: "errorView"
                anchors.centerIn: parent
                visible: !page.controller.loading && page.controller.errorMessage !== ""
                icon: "location_off"
                iconColor: Theme.error
                text: page.controller.errorMessage
                actionText: qsTr("Sync Now")
                onActionClicked: page.controller.load(true)
            }

            StackLayout {
                anchors.fill: parent
                visible: !page.controller.loading && page.controller.errorMessage === ""
                currentIndex: page.controller.sweepMode && page.controller.currentTab === 0 ? 0 : 1

                SpaceDashboardView {
                    controller: page.controller
                }
                SpaceRoomAssetsView {
                    controller: page.controller
                }
            }
        }
    }
}
