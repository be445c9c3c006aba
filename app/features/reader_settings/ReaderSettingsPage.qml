import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The settings tab: reader, device address and TCP bridge, power, tag diagnostics, server, push
// notifications and the database reset, in one scrolling column.
Item {
    id: page

    required property ReaderSettingsScreen controller

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: page.controller.loading
        running: visible
    }

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.fill: parent
        visible: !page.controller.loading
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: (flick.width - width) / 2
            y: Theme.spacingLarge
            width: Math.min(flick.width - 2 * Theme.spacingLarge, Theme.contentMaxWidth)
            spacing: Theme.spacing

            Label {
                text: qsTr("Reader Settings")
                font.pixelSize: Theme.fontHeadline
                font.bold: true
                color: Theme.textPrimary
            }

            SettingsCard {
                objectName: "readerCard"
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacing
                    Icon {
                        name: page.controller.connected ? "sensors" : "sensors_off"
                        size: 32
                        color: page.controller.connected ? Theme.success : Theme.error
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: page.controller.connected ? qsTr("Connected") : qsTr("Disconnected")
                            font.pixelSize: Theme.fontTitle
                            font.weight: Font.Medium
                            color: Theme.textPrimary
                        }
                        Label {
                            text: "FW: " + page.controller.firmware
                            color: Theme.textSecondary
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingSmall
                    Button {
                        objectName: "connectionButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: page.controller.connected ? qsTr("Disconnect") : qsTr("Connect")
                        highlighted: true
                        Material.background: page.controller.connected ? Theme.error : Theme.brand
                        onClicked: page.controller.toggleConnection()
                    }
                    Button {
                        objectName: "refreshButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: qsTr("Refresh")
                        onClicked: page.controller.loadReaderInfo()
                    }
                }
            }

            SettingsCard {
                Label {
                    text: qsTr("Mobile Device IP")
                    font.weight: Font.Medium
                    color: Theme.textSecondary
                }
                Label {
                    objectName: "deviceAddress"
                    text: page.controller.deviceAddress
                    font.family: "monospace"
                    font.pixelSize: Theme.fontTitle
                    color: Theme.textPrimary
                }
            }

            SettingsCard {
                objectName: "bridgeCard"
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacing
                    Icon {
                        name: "settings_ethernet"
                        size: 32
                        color: page.controller.bridgeRunning ? Theme.success : Theme.textDisabled
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            text: qsTr("TCP Desktop Bridge")
                            font.weight: Font.Medium
                            color: Theme.textPrimary
                        }
                        Label {
                            objectName: "bridgeText"
                            Layout.fillWidth: true
                            text: page.controller.bridgeText
                            wrapMode: Text.Wrap
                            color: page.controller.bridgeRunning ? Theme.success : Theme.textDisabled
                        }
                    }
                    Switch {
                        id: bridgeSwitch
                        objectName: "bridgeSwitch"
                        checked: page.controller.bridgeRunning
                        enabled: !page.controller.bridgeBusy
                        Accessible.name: qsTr("TCP Desktop Bridge")
                        onToggled: {
                            page.controller.setBridgeEnabled(checked)
                            checked = Qt.binding(function() { return page.controller.bridgeRunning })
                        }
                    }
                }
                RowLayout {
                    objectName: "bridgeWarning"
                    Layout.fillWidth: true
                    visible: page.controller.bridgeRunning
                    spacing: Theme.spacingSmall
                    Icon {
                        Layout.alignment: Qt.AlignTop
                        name: "warning"
                        size: 20
                        color: Theme.warning
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Any computer on this network can read and write tags through the bridge "
                                   + "while it is on. Turn it off when you are done.")
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.fontSmall
                        color: Theme.darkOrange
                    }
                }
            }

            SectionHeader {
                leftPadding: 0
                text: qsTr("Power Control")
            }
            PowerSlider {
                objectName: "readPower"
                label: qsTr("Read Power")
                power: page.controller.readPower
                from: page.controller.minPower
                to: page.controller.maxPower
                onChosen: value => page.controller.setPower(value, page.controller.writePower)
            }
            PowerSlider {
                objectName: "writePower"
                label: qsTr("Write Power")
                power: page.controller.writePower
                from: page.controller.minPower
                to: page.controller.maxPower
                onChosen: value => page.controller.setPower(page.controller.readPower, value)
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSmall
                Button {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: qsTr("Low (10dBm)")
                    onClicked: page.controller.setPower(10, 10)
                }
                Button {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: qsTr("High (30dBm)")
                    onClicked: page.controller.setPower(30, 30)
                }
            }

            Label {
                objectName: "statusMessage"
                Layout.fillWidth: true
                visible: text.length > 0
                text: page.controller.message
                wrapMode: Text.Wrap
                color: Theme.link
            }

            SectionHeader {
                leftPadding: 0
                text: qsTr("Tag Diagnostics")
            }
            LabeledTextField {
                objectName: "epcField"
                label: qsTr("EPC Hex (24 chars)")
                placeholderText: "e.g. 53483033424E4C5630303031"
                text: page.controller.diagnosisEpc
                field.font.family: "monospace"
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                onTextChanged: page.controller.diagnosisEpc = text
            }
            PrimaryButton {
                objectName: "quickScanButton"
                text: qsTr("Quick Scan")
                busy: page.controller.diagnosing
                onClicked: page.controller.diagnoseTag()
            }
            DiagnosisCard {
                controller: page.controller
            }

            SettingsCard {
                objectName: "serverCard"
                Label {
                    text: qsTr("Server")
                    font.weight: Font.Medium
                    color: Theme.textSecondary
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: page.controller.serverUrl
                        font.family: "monospace"
                        elide: Text.ElideMiddle
                        color: Theme.textPrimary
                    }
                    Button {
                        objectName: "editServerButton"
                        text: qsTr("Edit")
                        flat: true
                        onClicked: page.controller.editServer()
                    }
                }
            }

            SettingsCard {
                objectName: "pushCard"
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacing
                    Icon {
                        name: "notifications"
                        size: 32
                        color: page.controller.pushEnabled ? Theme.success : Theme.textDisabled
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Label {
                            Layout.fillWidth: true
                            text: qsTr("Push Notifications")
                            font.weight: Font.Medium
                            color: Theme.textPrimary
                        }
                        Label {
                            text: page.controller.pushEnabled ? qsTr("Enabled (Firebase)") : qsTr("Disabled")
                            color: Theme.textSecondary
                        }
                    }
                    Switch {
                        objectName: "pushSwitch"
                        checked: page.controller.pushEnabled
                        Accessible.name: qsTr("Push Notifications")
                        onToggled: {
                            page.controller.toggleFcm(checked)
                            checked = Qt.binding(function() { return page.controller.pushEnabled })
                        }
                    }
                }
            }

            ReadFeedbackCard {
                objectName: "readFeedbackCard"
                settings: page.controller.readFeedback
            }

            SectionHeader {
                leftPadding: 0
                text: qsTr("Database Management")
            }
            TextButton {
                objectName: "resetButton"
                Layout.fillWidth: true
                text: qsTr("Reset & Re-sync Database")
                flat: true
                enabled: !page.controller.resetting
                Material.foreground: Theme.error
                background: Rectangle {
                    implicitHeight: 48
                    radius: 4
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.error
                }
                onClicked: page.controller.confirmResetDatabase()
            }

            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: Theme.spacingLarge
                text: qsTr("Reader settings are not persisted between app restarts.")
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontSmall
                color: Theme.textDisabled
            }
        }
    }
}
