import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The home screen's drawer: brand header, the sections of entries the controller offers, the about entry.
Drawer {
    id: drawer

    required property VelquinHome controller

    width: Math.min(304, parent ? parent.width * 0.85 : 304)
    edge: Qt.LeftEdge

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0

            Rectangle {
                objectName: "drawerHeader"
                Layout.fillWidth: true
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
                        text: "V.E.L.Q.U.I.N."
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

            Repeater {
                model: drawer.controller.drawerSections
                delegate: ColumnLayout {
                    id: section
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 0

                    Rectangle {
                        visible: section.index > 0
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Theme.divider
                    }
                    Label {
                        Layout.leftMargin: Theme.spacingLarge
                        Layout.topMargin: Theme.spacing
                        Layout.bottomMargin: Theme.spacingTiny
                        text: section.modelData.title
                        font.pixelSize: 11
                        font.bold: true
                        font.letterSpacing: 1.2
                        color: Theme.textSecondary
                    }
                    Repeater {
                        model: section.modelData.entries
                        delegate: ItemDelegate {
                            required property var modelData
                            objectName: "drawer_" + modelData.id
                            Layout.fillWidth: true
                            text: modelData.label
                            enabled: modelData.enabled
                            highlighted: modelData.highlighted
                            font.capitalization: Font.MixedCase
                            Material.foreground: highlighted ? Theme.brand : Theme.textPrimary
                            onClicked: drawer.controller.activateDrawerEntry(modelData.id)
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.divider
            }
            ItemDelegate {
                objectName: "drawer_about"
                Layout.fillWidth: true
                text: qsTr("About V.E.L.Q.U.I.N.")
                font.capitalization: Font.MixedCase
                onClicked: {
                    drawer.close()
                    drawer.controller.showAbout()
                }
            }
        }
    }
}
