import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The sweep dashboard: counters, the reader's controls and the found, unexpected and missing lists.
ColumnLayout {
    id: view

    required property SpaceInventoryScreen controller

    spacing: 0

    Pane {
        Layout.fillWidth: true
        Material.background: Theme.surface
        Material.elevation: 1
        padding: Theme.spacingLarge

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: Theme.spacing

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSmall

                Repeater {
                    model: [
                        { name: "foundCounter", label: qsTr("Found"), color: "green" },
                        { name: "unexpectedCounter", label: qsTr("Unexpected"), color: "orange" },
                        { name: "missingCounter", label: qsTr("Missing"), color: "red" },
                        { name: "tasksCounter", label: qsTr("Tasks"), color: "purple" }
                    ]
                    delegate: ColumnLayout {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: 0

                        Label {
                            objectName: modelData.name
                            Layout.alignment: Qt.AlignHCenter
                            text: [view.controller.foundCount, view.controller.unexpectedCount,
                                   view.controller.missingCount, view.controller.taskCount][index]
                            font.pixelSize: 28
                            font.weight: Font.Bold
                            color: Theme.colorNamed(modelData.color)
                        }
                        Label {
                            Layout.alignment: Qt.AlignHCenter
                            text: modelData.label
                            font.pixelSize: Theme.fontSmall
                            color: Theme.textSecondary
                        }
                    }
                }
            }

            Label {
                objectName: "readerMessage"
                Layout.fillWidth: true
                visible: view.controller.readerMessage !== ""
                text: view.controller.readerMessage
                wrapMode: Text.Wrap
                color: Theme.warning
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSmall

                BusyIndicator {
                    objectName: "connectingIndicator"
                    visible: view.controller.connecting
                    running: visible
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    padding: 0
                }
                Label {
                    visible: view.controller.connecting
                    Layout.fillWidth: true
                    text: qsTr("Connecting to RFID reader...")
                    color: Theme.textSecondary
                }
                RowLayout {
                    objectName: "connectedButtons"
                    visible: view.controller.connected && !view.controller.connecting
                    Layout.fillWidth: true
                    spacing: Theme.spacingSmall

                    Button {
                        objectName: "startButton"
                        Layout.fillWidth: true
                        text: qsTr("Start RFID")
                        enabled: !view.controller.scanning
                        highlighted: true
                        Material.background: Theme.success
                        onClicked: view.controller.startRfidSweep()
                    }
                    Button {
                        objectName: "stopButton"
                        Layout.fillWidth: true
                        text: qsTr("Stop RFID")
                        enabled: view.controller.scanning
                        highlighted: true
                        Material.background: Theme.error
                        onClicked: view.controller.stopRfidSweep()
                    }
                }
                Button {
                    objectName: "connectButton"
                    visible: !view.controller.connected && !view.controller.connecting
                    Layout.fillWidth: true
                    text: qsTr("Connect RFID")
                    highlighted: true
                    Material.background: Theme.brand
                    onClicked: view.controller.connectRfid()
                }
                Button {
                    objectName: "dashboardScanCodeButton"
                    Layout.fillWidth: true
                    text: qsTr("Scan Code")
                    onClicked: view.controller.scanBarcodeOrQr()
                }
            }

            ProgressBar {
                objectName: "scanProgress"
                Layout.fillWidth: true
                visible: view.controller.scanning
                indeterminate: true
            }
        }
    }

    ListView {
        objectName: "dashboardList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        reuseItems: true
        model: view.controller.dashboard
        ScrollBar.vertical: ScrollBar {}
        bottomMargin: Theme.spacingLarge
        delegate: SpaceInventoryLine {
            controller: view.controller
        }
    }

    Pane {
        objectName: "dashboardFooter"
        readonly property bool isPageFooter: true
        Layout.fillWidth: true
        Material.background: Theme.surface
        Material.elevation: 4
        padding: Theme.spacingSmall

        PrimaryButton {
            objectName: "resolveAllButton"
            anchors.left: parent.left
            anchors.right: parent.right
            text: qsTr("Submit & Resolve All Tasks")
            busy: view.controller.submitting
            color: Theme.success
            onClicked: view.controller.submitSweep()
        }
    }
}
