import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The home screen: brand bar with the sync controls and the user, offline banner, the selected tab,
// the bottom navigation and the drawer.
Page {
    id: page

    required property VelquinHome controller

    background: Rectangle {
        color: Theme.background
    }

    Component.onCompleted: Qt.callLater(page.controller.start)

    Connections {
        target: page.controller
        function onCloseDrawerRequested() {
            drawer.close()
        }
    }

    header: ToolBar {
        Material.background: Theme.brand
        Material.foreground: "white"
        Material.elevation: 4

        RowLayout {
            anchors.fill: parent
            spacing: 0

            ToolButton {
                objectName: "drawerButton"
                Accessible.name: qsTr("Open navigation menu")
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    LineIcon {
                        anchors.centerIn: parent
                        name: "menu"
                        color: "white"
                    }
                }
                onClicked: drawer.open()
            }
            // Logo and name shrink together when the bar is narrow.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                Row {
                    id: brandRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.spacingSmall
                    scale: Math.min(1, parent.width / Math.max(1, implicitWidth))
                    transformOrigin: Item.Left

                    Image {
                        source: Theme.logo
                        width: 28
                        height: 28
                        sourceSize: Qt.size(56, 56)
                        anchors.verticalCenter: parent.verticalCenter
                        smooth: true
                    }
                    Label {
                        objectName: "homeTitle"
                        text: "V.E.L.Q.U.I.N."
                        font.pixelSize: Theme.fontTitle
                        font.weight: Font.Bold
                        color: "white"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            RowLayout {
                objectName: "syncProgress"
                visible: page.controller.syncing
                spacing: Theme.spacingSmall
                Layout.rightMargin: Theme.spacingSmall

                BusyIndicator {
                    running: page.controller.syncing
                    implicitWidth: 28
                    implicitHeight: 28
                    Material.accent: "white"
                }
                Label {
                    objectName: "progressText"
                    visible: page.controller.progressText !== ""
                    text: page.controller.progressText
                    color: "white"
                    font.pixelSize: Theme.fontSmall
                }
            }
            ToolButton {
                objectName: "syncButton"
                visible: !page.controller.syncing
                Accessible.name: qsTr("Sync now")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Sync now")
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    LineIcon {
                        anchors.centerIn: parent
                        name: "sync"
                        color: "white"
                    }
                }
                onClicked: page.controller.syncNow()
            }
            Rectangle {
                objectName: "userChip"
                visible: page.controller.authenticated
                Layout.rightMargin: Theme.spacingSmall
                implicitWidth: chipRow.implicitWidth + 2 * Theme.spacingSmall
                implicitHeight: 28
                radius: 14
                color: Qt.rgba(1, 1, 1, 0.18)

                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: Theme.spacingTiny
                    LineIcon {
                        name: "person"
                        color: "white"
                        width: 16
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        text: page.controller.username
                        color: "white"
                        font.pixelSize: Theme.fontSmall
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "offlineBanner"
            visible: !page.controller.online
            Layout.fillWidth: true
            implicitHeight: bannerRow.implicitHeight + 2 * Theme.spacingSmall
            color: Theme.warning

            Row {
                id: bannerRow
                anchors.centerIn: parent
                spacing: Theme.spacingSmall
                LineIcon {
                    name: "wifi-off"
                    color: "white"
                    width: 18
                    height: 18
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    text: qsTr("Offline Mode — Sweeps queue locally")
                    color: "white"
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.Medium
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        ScreenHost {
            objectName: "tabHost"
            Layout.fillWidth: true
            Layout.fillHeight: true
            view: page.controller.currentTabView
        }
    }

    footer: TabBar {
        id: tabBar
        objectName: "bottomBar"
        currentIndex: page.controller.selectedTab
        Material.accent: Theme.brand

        Repeater {
            model: [
                { label: qsTr("Scan"), icon: "scan" },
                { label: qsTr("Sweep"), icon: "room" },
                { label: qsTr("Orders"), icon: "list" },
                { label: qsTr("Settings"), icon: "settings" }
            ]
            delegate: TabButton {
                required property var modelData
                required property int index
                objectName: "tab" + index
                text: modelData.label
                font.capitalization: Font.MixedCase
                contentItem: Column {
                    spacing: 2
                    LineIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: modelData.icon
                        color: page.controller.selectedTab === index ? Theme.brand : Theme.textSecondary
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.label
                        font.pixelSize: Theme.fontSmall
                        color: page.controller.selectedTab === index ? Theme.brand : Theme.textSecondary
                    }
                }
                onClicked: page.controller.selectTab(index)
            }
        }
    }

    HomeDrawer {
        id: drawer
        controller: page.controller
        height: page.height + (page.header ? page.header.height : 0) + (page.footer ? page.footer.height : 0)
    }
}
