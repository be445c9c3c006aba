import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The Scan tab: how many distinct tags the reader found, its controls and state, and the tags in the
// order first read (a tap opens the tag's sheet).
Item {
    id: page

    required property ScanScreen controller

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Pane {
            Layout.fillWidth: true
            Material.background: Theme.surface
            Material.elevation: 1
            padding: Theme.spacingLarge

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: Theme.spacingSmall

                Label {
                    objectName: "tagCount"
                    Layout.alignment: Qt.AlignHCenter
                    text: page.controller.tagCount.toLocaleString(Qt.locale("en_US"), "f", 0)
                    font.pixelSize: 48
                    font.weight: Font.Bold
                    color: Theme.textPrimary
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Tags Detected")
                    font.pixelSize: Theme.fontBody
                    color: Theme.textSecondary
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.spacingSmall
                    spacing: Theme.spacingSmall
                    Button {
                        objectName: "startScanButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: qsTr("Start Scan")
                        enabled: page.controller.connected && !page.controller.scanning
                        highlighted: true
                        Material.background: Theme.success
                        onClicked: page.controller.startScan()
                    }
                    Button {
                        objectName: "stopScanButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: qsTr("Stop Scan")
                        enabled: page.controller.scanning
                        highlighted: true
                        Material.background: Theme.error
                        onClicked: page.controller.stopScan()
                    }
                    Button {
                        objectName: "clearButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: qsTr("Clear")
                        onClicked: page.controller.clearList()
                    }
                }

                Label {
                    objectName: "connectingLine"
                    visible: page.controller.connecting
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Connecting...")
                    color: Theme.warning
                }
                Label {
                    objectName: "errorLine"
                    visible: page.controller.errorMessage !== ""
                    Layout.fillWidth: true
                    text: page.controller.errorMessage
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Theme.error
                }
                Label {
                    objectName: "notConnectedLine"
                    visible: !page.controller.connected && !page.controller.connecting
                             && page.controller.errorMessage === ""
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Not connected")
                    color: Theme.error
                }
                Label {
                    objectName: "readyLine"
                    visible: page.controller.connected && !page.controller.scanning
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Ready")
                    color: Theme.success
                }
                Label {
                    objectName: "scanningLine"
                    visible: page.controller.scanning
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Scanning...")
                    color: Theme.link
                }
                Button {
                    objectName: "connectButton"
                    visible: !page.controller.connected
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Connect")
                    enabled: !page.controller.connecting
                    onClicked: page.controller.connectReader()
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: tagList
                objectName: "tagList"
                anchors.fill: parent
                clip: true
                model: page.controller.tags
                reuseItems: true
                ScrollBar.vertical: ScrollBar {}
                delegate: ScanTagTile {
                    id: tagTile
                    width: ListView.view ? ListView.view.width : 0
                    onClicked: page.controller.showTagDetail(tagTile.tag)
                }
            }

            EmptyState {
                objectName: "emptyTags"
                anchors.centerIn: parent
                visible: tagList.count === 0
                icon: "nfc"
                title: qsTr("No tags read yet")
                text: page.controller.connected
                      ? qsTr("Press Start Scan or the reader's trigger and hold the reader near the tags.")
                      : qsTr("Connect the RFID reader to start reading tags.")
            }
        }
    }
}
