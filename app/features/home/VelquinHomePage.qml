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
                implicitWidth: 48
                implicitHeight: 48
                contentItem: Icon {
                    name: "menu"
                    color: "white"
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
                        text: AppIdentity.name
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
                Accessible.name: page.controller.outboxCount > 0
                                 ? qsTr("Sync now, %1 waiting to send").arg(page.controller.outboxCount)
                                 : qsTr("Sync now")
                implicitWidth: 48
                implicitHeight: 48
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Sync now")
                contentItem: Icon {
                    name: "sync"
                    color: "white"
                }
                onClicked: page.controller.perform(HomeDrawerModel.Sync)

                // Items waiting in the outbox.
                Rectangle {
                    objectName: "outboxBadge"
                    visible: page.controller.outboxCount > 0
                    x: parent.width - width - 4
                    y: 4
                    width: Math.max(height, badgeText.implicitWidth + Theme.spacingSmall)
                    height: 18
                    radius: height / 2
                    color: Theme.warning
                    border.width: 1
                    border.color: "white"
                    Label {
                        id: badgeText
                        objectName: "outboxBadgeText"
                        anchors.centerIn: parent
                        text: page.controller.outboxCount > 999 ? "999+" : String(page.controller.outboxCount)
                        color: "white"
                        font.pixelSize: 11
                        font.weight: Font.Bold
                    }
                }
            }
            // The signed-in user; opens the account menu with the role and "Logout".
            ToolButton {
                id: userChip
                objectName: "userChip"
                visible: page.controller.authenticated
                Accessible.name: qsTr("Account: %1").arg(page.controller.username)
                Layout.rightMargin: Theme.spacingSmall
                implicitHeight: 48
                leftPadding: 0
                rightPadding: 0
                background: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: parent.width
                        height: 32
                        radius: 16
                        color: Qt.rgba(1, 1, 1, userChip.down || accountMenu.visible
                                                    ? 0.32 : userChip.hovered ? 0.26 : 0.18)
                    }
                }
                contentItem: Row {
                    spacing: Theme.spacingTiny
                    leftPadding: Theme.spacingSmall
                    rightPadding: Theme.spacingSmall
                    Icon {
                        name: "person"
                        size: 18
                        color: "white"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        text: page.controller.username
                        color: "white"
                        font.pixelSize: Theme.fontSmall
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Icon {
                        name: "arrow_drop_down"
                        size: 18
                        color: "white"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onClicked: accountMenu.open()

                Menu {
                    id: accountMenu
                    objectName: "accountMenu"
                    y: userChip.height
                    x: userChip.width - width

                    Column {
                        padding: Theme.spacingLarge
                        spacing: Theme.spacingTiny
                        Label {
                            objectName: "accountName"
                            text: page.controller.username
                            font.pixelSize: Theme.fontBody
                            font.weight: Font.Medium
                            color: Theme.textPrimary
                        }
                        Label {
                            objectName: "accountRole"
                            text: page.controller.userRole
                            font.pixelSize: Theme.fontSmall
                            color: Theme.textSecondary
                        }
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "accountLogout"
                        text: qsTr("Logout")
                        enabled: !page.controller.signingOut
                        onTriggered: page.controller.perform(HomeDrawerModel.Logout)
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
                Icon {
                    name: "wifi_off"
                    size: 20
                    color: "white"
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
            model: page.controller.tabs
            delegate: TabButton {
                id: tabButton
                required property string label
                required property string iconName
                required property int index
                readonly property color tint: page.controller.selectedTab === index ? Theme.brand
                                                                                     : Theme.textSecondary
                objectName: "tab" + index
                text: label
                implicitHeight: 56
                font.capitalization: Font.MixedCase
                contentItem: Column {
                    spacing: 2
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: tabButton.iconName
                        color: tabButton.tint
                    }
                    Label {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tabButton.label
                        font.pixelSize: Theme.fontSmall
                        color: tabButton.tint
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
