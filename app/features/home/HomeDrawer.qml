import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The home screen's drawer: brand header, then the controller's entries under their section titles,
// the about entry set apart at the end.
Drawer {
    id: drawer

    required property VelquinHome controller

    width: Math.min(304, parent ? parent.width * 0.85 : 304)
    edge: Qt.LeftEdge

    ListView {
        id: list
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: drawer.controller.drawer

        header: Rectangle {
            objectName: "drawerHeader"
            width: list.width
            implicitHeight: headerColumn.implicitHeight + 2 * Theme.spacingLarge
            color: Theme.brand

            ColumnLayout {
                id: headerColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: Theme.spacingLarge
                spacing: Theme.spacingSmall

                Image {
                    source: Theme.logo
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    sourceSize: Qt.size(112, 112)
                    smooth: true
                }
                Label {
                    text: AppIdentity.name
                    color: "white"
                    font.pixelSize: Theme.fontTitle
                    font.weight: Font.Bold
                }
                Label {
                    objectName: "drawerUser"
                    visible: drawer.controller.authenticated
                    text: drawer.controller.username
                    color: Qt.rgba(1, 1, 1, 0.85)
                    font.pixelSize: Theme.fontBody
                }
            }
        }

        section.property: "section"
        section.delegate: ColumnLayout {
            id: sectionHeader
            required property string section
            width: list.width
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacingSmall
                implicitHeight: 1
                color: Theme.divider
            }
            Label {
                visible: sectionHeader.section.length > 0
                Layout.leftMargin: Theme.spacingLarge
                Layout.topMargin: Theme.spacingLarge
                Layout.bottomMargin: Theme.spacingSmall
                text: sectionHeader.section
                font.pixelSize: Theme.fontSmall
                font.bold: true
                font.letterSpacing: 1.2
                color: Theme.textSecondary
            }
        }

        delegate: ItemDelegate {
            id: entry
            required property int index
            required property string name
            required property string label
            required property string iconName
            required property bool current
            required property bool available

            objectName: "drawer_" + name
            width: list.width
            implicitHeight: 48
            text: label
            enabled: available
            highlighted: current
            font.capitalization: Font.MixedCase
            leftPadding: Theme.spacingLarge
            rightPadding: Theme.spacingLarge

            contentItem: RowLayout {
                spacing: Theme.spacingLarge
                Icon {
                    name: entry.iconName
                    color: entry.current ? Theme.brand : entry.enabled ? Theme.textSecondary : Theme.textDisabled
                }
                Label {
                    Layout.fillWidth: true
                    text: entry.label
                    elide: Text.ElideRight
                    font.pixelSize: Theme.fontBody
                    font.weight: entry.current ? Font.Medium : Font.Normal
                    color: entry.current ? Theme.brand : entry.enabled ? Theme.textPrimary : Theme.textDisabled
                }
            }
            onClicked: drawer.controller.activate(index)
        }
    }
}
