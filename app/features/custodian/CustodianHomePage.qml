import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The custodian's workspace: brand bar, offline banner, the selected tab and the six-tab bottom bar.
Page {
    id: page

    required property CustodianHome controller

    background: Rectangle {
        color: Theme.background
    }

    header: ToolBar {
        Material.background: Theme.brand
        Material.foreground: "white"
        Material.elevation: 4

        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: Theme.spacingLarge
            spacing: Theme.spacingSmall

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
                text: page.controller.title
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Bold
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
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
                    text: qsTr("Offline Mode — Queueing Actions locally")
                    color: "white"
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.Bold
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
                onClicked: page.controller.onTabSelected(index)
            }
        }
    }
}
