import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The audit of one campaign room: the reader panel, the expected and misplaced assets with their
// decisions, and the save button.
AppPage {
    id: page

    required property CampaignSweepScreen controller

    screen: controller

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: page.controller.loading
        running: visible
    }

    Label {
        objectName: "loadError"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.spacingHuge, Theme.contentMaxWidth)
        visible: !page.controller.loading && page.controller.loadError !== ""
        text: page.controller.loadError
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.error
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !page.controller.loading && page.controller.loadError === ""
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
                    objectName: "lastScannedTag"
                    Layout.fillWidth: true
                    visible: page.controller.lastScannedTag !== ""
                    text: qsTr("Last Scanned Tag: %1").arg(page.controller.lastScannedTag)
                    elide: Text.ElideMiddle
                    font.family: "monospace"
                    color: Theme.link
                }
                Label {
                    objectName: "readerMessage"
                    Layout.fillWidth: true
                    visible: page.controller.readerMessage !== ""
                    text: page.controller.readerMessage
                    wrapMode: Text.Wrap
                    color: Theme.error
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacingSmall
                    Button {
                        objectName: "startButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: qsTr("Start Sweep")
                        enabled: page.controller.connected && !page.controller.scanning
                        highlighted: true
                        Material.background: Theme.brand
                        onClicked: page.controller.startSweep()
                    }
                    Button {
                        objectName: "stopButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        text: qsTr("Stop Sweep")
                        enabled: page.controller.scanning
                        highlighted: true
                        Material.background: Theme.error
                        onClicked: page.controller.stopSweep()
                    }
                }
                ProgressBar {
                    objectName: "sweepProgress"
                    Layout.fillWidth: true
                    visible: page.controller.scanning
                    indeterminate: true
                }
            }
        }

        Flickable {
            id: list
            objectName: "auditList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: items.implicitHeight + 2 * Theme.spacingLarge
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: items
                x: Theme.spacingLarge
                y: Theme.spacingLarge
                width: list.width - 2 * Theme.spacingLarge
                spacing: Theme.spacingSmall

                SectionHeader {
                    Layout.fillWidth: true
                    visible: page.controller.expected.count > 0
                    text: qsTr("EXPECTED ASSETS (%1)").arg(page.controller.expected.count)
                }
                Repeater {
                    model: page.controller.expected
                    delegate: AuditItemCard {
                        Layout.fillWidth: true
                        controller: page.controller
                    }
                }
                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.spacingLarge
                    visible: page.controller.expected.count === 0 && page.controller.misplaced.count === 0
                    text: qsTr("No assets of this campaign are expected in this room.")
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.spacing
                    Layout.bottomMargin: Theme.spacingSmall
                    visible: page.controller.misplaced.count > 0
                    implicitHeight: 1
                    color: Theme.divider
                }
                SectionHeader {
                    Layout.fillWidth: true
                    visible: page.controller.misplaced.count > 0
                    text: qsTr("MISPLACED / EXTRA ASSETS DETECTED (%1)").arg(page.controller.misplaced.count)
                }
                Repeater {
                    model: page.controller.misplaced
                    delegate: AuditItemCard {
                        Layout.fillWidth: true
                        controller: page.controller
                        misplacedItem: true
                    }
                }
            }
        }

        Pane {
            // Messages rise above the save button instead of covering it.
            readonly property bool isPageFooter: true

            Layout.fillWidth: true
            Material.background: Theme.surface
            Material.elevation: 4
            padding: Theme.spacingLarge

            PrimaryButton {
                objectName: "saveButton"
                anchors.left: parent.left
                anchors.right: parent.right
                text: page.controller.saving ? qsTr("Saving locally...") : qsTr("Save Audit Results")
                enabled: !page.controller.saving
                onClicked: page.controller.saveAuditReport()
            }
        }
    }
}
