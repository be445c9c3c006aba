import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The tag finder: a large signal meter, whether the signal grows or fades, and a pulse (and a tick where
// there is sound) that quickens as the reader gets closer to the tag.
AppPage {
    id: page

    required property TagFinderScreen controller
    readonly property color meterColor: controller.strength >= 70 ? Theme.success
                                        : controller.strength >= 35 ? Theme.warning : Theme.accent

    screen: controller

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingLarge
        spacing: Theme.spacing

        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.controller.assetName
            elide: Text.ElideRight
            font.pixelSize: Theme.fontTitle
            font.weight: Font.Bold
            color: Theme.textPrimary
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.controller.tag
            font.family: "monospace"
            font.pixelSize: Theme.fontSmall
            color: Theme.textSecondary
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 220

            Rectangle {
                id: pulseRing
                objectName: "pulseRing"
                anchors.centerIn: meter
                width: meter.width
                height: width
                radius: width / 2
                color: "transparent"
                border.width: 4
                border.color: page.meterColor
                opacity: 0
            }
            ParallelAnimation {
                id: pulseAnimation
                NumberAnimation { target: pulseRing; property: "opacity"; from: 0.8; to: 0; duration: 450 }
                NumberAnimation { target: pulseRing; property: "scale"; from: 1; to: 1.35; duration: 450 }
            }
            Connections {
                target: page.controller
                function onPulsed() { pulseAnimation.restart() }
            }

            Rectangle {
                id: meter
                objectName: "strengthMeter"
                anchors.centerIn: parent
                width: Math.min(parent.width, parent.height) * 0.8
                height: width
                radius: width / 2
                color: Theme.surface
                border.width: 2
                border.color: Theme.divider

                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width * Math.max(page.controller.strength, 4) / 100
                    height: width
                    radius: width / 2
                    color: Qt.rgba(page.meterColor.r, page.meterColor.g, page.meterColor.b, 0.25)
                    Behavior on width { NumberAnimation { duration: 200 } }
                }
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: 0
                    Label {
                        objectName: "strengthText"
                        Layout.alignment: Qt.AlignHCenter
                        text: page.controller.heard ? page.controller.strength + "%" : "—"
                        font.pixelSize: Math.max(32, meter.width / 5)
                        font.weight: Font.Bold
                        color: page.controller.heard ? page.meterColor : Theme.textDisabled
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: page.controller.heard ? page.controller.rssi + " dBm" : qsTr("no signal")
                        color: Theme.textSecondary
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: Theme.spacingSmall
            Icon {
                name: page.controller.trend > 0 ? "trending_up"
                      : page.controller.trend < 0 ? "trending_down" : "trending_flat"
                color: page.controller.trend > 0 ? Theme.success
                       : page.controller.trend < 0 ? Theme.error : Theme.textSecondary
                visible: page.controller.heard
            }
            Label {
                objectName: "trendText"
                text: page.controller.trendText
                font.pixelSize: Theme.fontTitle
                color: Theme.textPrimary
            }
        }
        Label {
            Layout.fillWidth: true
            visible: page.controller.errorMessage.length > 0
            text: page.controller.errorMessage
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.error
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Walk slowly and sweep the reader around you: the meter and the tick rise as you get closer. Hold the trigger to scan.")
            font.pixelSize: Theme.fontSmall
            color: Theme.textSecondary
        }
        PrimaryButton {
            objectName: "finderToggle"
            Layout.maximumWidth: 560
            Layout.alignment: Qt.AlignHCenter
            text: page.controller.scanning ? qsTr("Stop") : qsTr("Start")
            color: page.controller.scanning ? Theme.error : Theme.brand
            onClicked: page.controller.scanning ? page.controller.stop() : page.controller.start()
        }
    }
}
