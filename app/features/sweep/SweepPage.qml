import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The sweep tab: the location picker until a space is chosen, then the sweep of that space.
Item {
    id: page

    required property SweepScreen controller

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Flickable {
        id: pickerView
        objectName: "pickerView"
        visible: !page.controller.sweepView
        anchors.fill: parent
        contentWidth: width
        contentHeight: pickerColumn.implicitHeight + 2 * Theme.spacingHuge
        clip: true

        ColumnLayout {
            id: pickerColumn
            x: (pickerView.width - width) / 2
            y: Theme.spacingHuge
            width: Math.min(pickerView.width - 2 * Theme.spacingHuge, Theme.contentMaxWidth)
            spacing: Theme.spacing

            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "sensors"
                size: 72
                color: Theme.brand
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Select a Location to Sweep")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: Theme.spacingSmall
                text: qsTr("Choose property, floor, and space to scan and reconcile assets.")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.textSecondary
            }
            LocationPicker {
                objectName: "locationPicker"
                Layout.fillWidth: true
                picker: page.controller.picker
            }
        }
    }

    ColumnLayout {
        objectName: "sweepView"
        visible: page.controller.sweepView
        anchors.fill: parent
        spacing: 0

        Pane {
            Layout.fillWidth: true
            Material.background: Theme.surface
            Material.elevation: 1
            padding: Theme.spacing

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: Theme.spacingSmall

                Label {
                    objectName: "locationTitle"
                    Layout.fillWidth: true
                    text: page.controller.locationTitle
                    elide: Text.ElideRight
                    font.pixelSize: Theme.fontTitle
                    font.weight: Font.Bold
                    color: Theme.textPrimary
                }
                SweepCounters {
                    Layout.fillWidth: true
                    found: page.controller.foundCount
                    manual: page.controller.manualCount
                    unexpected: page.controller.unexpectedCount
                    missing: page.controller.missingCount
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacing
            spacing: Theme.spacingSmall

            RowLayout {
                objectName: "connectingRow"
                visible: page.controller.connecting
                spacing: Theme.spacingSmall
                BusyIndicator {
                    running: page.controller.connecting
                    implicitWidth: 24
                    implicitHeight: 24
                }
                Label {
                    text: qsTr("Connecting to RFID reader...")
                    color: Theme.textSecondary
                }
            }
            Label {
                objectName: "readerError"
                visible: page.controller.errorMessage !== ""
                Layout.fillWidth: true
                text: page.controller.errorMessage
                wrapMode: Text.Wrap
                color: Theme.error
            }
            RowLayout {
                objectName: "disconnectedButtons"
                visible: !page.controller.connected && !page.controller.connecting
                Layout.fillWidth: true
                spacing: Theme.spacingSmall
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Connect Reader")
                    highlighted: true
                    Material.background: Theme.brand
                    onClicked: page.controller.connectReader()
                }
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Scan QR")
                    onClicked: page.controller.scanBarcode()
                }
            }
            RowLayout {
                objectName: "connectedButtons"
                visible: page.controller.connected
                Layout.fillWidth: true
                spacing: Theme.spacingSmall
                Button {
                    objectName: "startButton"
                    Layout.fillWidth: true
                    text: qsTr("Start RFID")
                    enabled: !page.controller.running
                    highlighted: true
                    Material.background: Theme.success
                    onClicked: page.controller.startSweep()
                }
                Button {
                    objectName: "stopButton"
                    Layout.fillWidth: true
                    text: qsTr("Stop RFID")
                    enabled: page.controller.running
                    highlighted: true
                    Material.background: Theme.error
                    onClicked: page.controller.stopSweep()
                }
                Button {
                    Layout.fillWidth: true
                    text: qsTr("Scan QR")
                    onClicked: page.controller.scanBarcode()
                }
            }
            ProgressBar {
                objectName: "sweepProgress"
                visible: page.controller.running
                Layout.fillWidth: true
                indeterminate: true
            }
        }

        ListView {
            id: resultList
            objectName: "resultList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.controller.results
            reuseItems: true
            ScrollBar.vertical: ScrollBar {}
            delegate: SweepResultTile {
                width: ListView.view ? ListView.view.width : 0
                controller: page.controller
            }
        }

        Pane {
            objectName: "sweepFooter"
            // Messages keep clear of these buttons.
            readonly property bool isPageFooter: true
            Layout.fillWidth: true
            Material.background: Theme.surface
            Material.elevation: 4
            padding: Theme.spacingSmall

            RowLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: Theme.spacingSmall
                Button {
                    objectName: "changeSpaceButton"
                    Layout.fillWidth: true
                    text: qsTr("Change Space")
                    flat: true
                    enabled: !page.controller.submitting
                    onClicked: page.controller.changeSpace()
                }
                Button {
                    objectName: "submitButton"
                    visible: page.controller.canSubmit
                    Layout.fillWidth: true
                    text: qsTr("Submit Sweep")
                    enabled: !page.controller.submitting
                    highlighted: true
                    Material.background: Theme.brand
                    onClicked: page.controller.submitSweep()
                }
            }
        }
    }
}
