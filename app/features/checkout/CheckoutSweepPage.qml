import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// One checkout inspection: sweep the room, settle every expected asset, then seal the report.
AppPage {
    id: page

    required property CheckoutSweepScreen controller

    screen: controller

    ColumnLayout {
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
                    objectName: "errorText"
                    Layout.fillWidth: true
                    visible: page.controller.errorMessage.length > 0
                    text: page.controller.errorMessage
                    wrapMode: Text.Wrap
                    color: Theme.error
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingSmall
                    PrimaryButton {
                        objectName: "startSweepButton"
                        text: qsTr("Start Sweep")
                        enabled: page.controller.connected && !page.controller.sweeping
                        onClicked: page.controller.startSweep()
                    }
                    PrimaryButton {
                        objectName: "stopSweepButton"
                        text: qsTr("Stop Sweep")
                        color: Theme.error
                        enabled: page.controller.sweeping
                        onClicked: page.controller.stopSweep()
                    }
                }
                ProgressBar {
                    objectName: "sweepProgress"
                    Layout.fillWidth: true
                    visible: page.controller.sweepActive
                    indeterminate: true
                }
            }
        }

        ListView {
            id: items
            objectName: "itemList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            topMargin: Theme.spacing
            bottomMargin: Theme.spacing
            spacing: Theme.spacingSmall
            model: page.controller.items
            delegate: CheckoutItemCard {
                required property int index
                objectName: "itemCard" + index
                x: (items.width - width) / 2
                width: Math.min(items.width - 2 * Theme.spacingLarge, Theme.contentMaxWidth)
                onStatusPicked: status => page.controller.setItemStatus(assetId, status)
                onNotesEdited: notes => page.controller.setItemNotes(assetId, notes)
            }
        }

        Pane {
            Layout.fillWidth: true
            Material.background: Theme.surface
            Material.elevation: 4
            padding: Theme.spacing

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: Theme.spacingSmall

                TextArea {
                    objectName: "generalNotesField"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(implicitHeight, 64)
                    placeholderText: qsTr("General Sweep Notes")
                    wrapMode: TextArea.Wrap
                    text: page.controller.generalNotes
                    onTextChanged: page.controller.generalNotes = text
                }
                PrimaryButton {
                    objectName: "submitButton"
                    text: page.controller.submitting ? qsTr("Sealing audit trail...") : qsTr("Submit Checkout Report")
                    enabled: !page.controller.submitting
                    color: Theme.success
                    onClicked: page.controller.submitReport()
                }
            }
        }
    }
}
