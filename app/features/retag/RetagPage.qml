import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The four steps of replacing an asset's tag: the old tag, the reason and replacement code, the write
// and the result.
AppPage {
    id: page

    required property RetagScreen controller

    screen: controller

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, steps.implicitHeight + 2 * Theme.spacingHuge)
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Item {
            width: flick.width
            height: Math.max(flick.height, steps.implicitHeight + 2 * Theme.spacingHuge)

            Loader {
                id: steps
                objectName: "retagStep"
                x: (parent.width - width) / 2
                y: page.controller.step === RetagScreen.SelectReason ? Theme.spacingHuge
                                                                      : Math.max(Theme.spacingHuge, (parent.height - height) / 2)
                width: Math.min(flick.width - 2 * Theme.spacingHuge, Theme.contentMaxWidth)
                sourceComponent: {
                    switch (page.controller.step) {
                    case RetagScreen.SelectReason: return reasonStep
                    case RetagScreen.Write: return writeStep
                    case RetagScreen.Done: return doneStep
                    default: return scanStep
                    }
                }
            }
        }
    }

    Component {
        id: scanStep

        ColumnLayout {
            spacing: Theme.spacing

            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "nfc"
                size: 80
                color: Theme.brand
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Scan the old / damaged tag")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: Theme.spacingSmall
                text: qsTr("Hold the reader near the existing tag\nto capture its current EPC code.")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.textSecondary
            }
            RowLayout {
                objectName: "waitingForTag"
                visible: page.controller.scanning
                Layout.alignment: Qt.AlignHCenter
                spacing: Theme.spacingSmall
                BusyIndicator {
                    running: page.controller.scanning
                    implicitWidth: 32
                    implicitHeight: 32
                }
                Label {
                    text: qsTr("Waiting for tag...")
                    color: Theme.textSecondary
                }
            }
            PrimaryButton {
                objectName: "scanOldButton"
                visible: !page.controller.scanning
                text: qsTr("Scan Old Tag")
                onClicked: page.controller.startScanOld()
            }
            Label {
                visible: !page.controller.scanning
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("--- or ---")
                color: Theme.textSecondary
            }
            OutlinedButton {
                objectName: "selectFromDbButton"
                visible: !page.controller.scanning
                text: qsTr("Select from Database")
                iconName: "search"
                onClicked: page.controller.selectFromDb()
            }
            Label {
                objectName: "retagMessage"
                visible: page.controller.message !== ""
                Layout.fillWidth: true
                text: page.controller.message
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.error
            }
        }
    }

    Component {
        id: reasonStep

        RetagReasonStep {
            controller: page.controller
        }
    }

    Component {
        id: writeStep

        RetagWriteStep {
            controller: page.controller
        }
    }

    Component {
        id: doneStep

        ColumnLayout {
            spacing: Theme.spacing

            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: "check_circle"
                size: 96
                color: Theme.success
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Re-tag Complete")
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            Label {
                visible: page.controller.hasAsset
                Layout.fillWidth: true
                text: qsTr("Asset: ") + page.controller.assetName
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.textSecondary
            }
            Label {
                objectName: "doneCode"
                Layout.fillWidth: true
                text: page.controller.newCode
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WrapAnywhere
                font.family: "monospace"
                font.pixelSize: Theme.fontBody
                color: Theme.textPrimary
            }
            PrimaryButton {
                objectName: "retagAnotherButton"
                Layout.topMargin: Theme.spacingLarge
                text: qsTr("Re-tag Another")
                onClicked: page.controller.reset()
            }
        }
    }
}
