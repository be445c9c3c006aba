import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// One read tag: the asset behind it (or "Tag Detail"), the tag's fields, and what can be done with it.
// The sheet's frame draws the drag handle.
Item {
    id: page

    required property TagDetailSheet controller

    implicitHeight: flick.contentHeight

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + Theme.spacingLarge
        clip: true

        ColumnLayout {
            id: column
            x: Theme.spacingLarge
            width: flick.width - 2 * Theme.spacingLarge
            spacing: Theme.spacingSmall

            Label {
                objectName: "sheetHeading"
                Layout.fillWidth: true
                text: page.controller.hasAsset ? page.controller.assetName : qsTr("Tag Detail")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            RowLayout {
                visible: page.controller.hasAsset
                spacing: Theme.spacingSmall
                StatusChip {
                    objectName: "statusBadge"
                    text: page.controller.statusText
                    tint: Theme.colorNamed(page.controller.statusColor)
                    filled: true
                }
                Label {
                    text: page.controller.category
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontBody
                    color: Theme.textSecondary
                }
            }
            RowLayout {
                objectName: "unencodedLine"
                visible: page.controller.unencoded
                Layout.topMargin: Theme.spacingSmall
                spacing: Theme.spacingSmall
                Icon {
                    name: "warning"
                    color: Theme.warning
                }
                Label {
                    text: qsTr("Unencoded tag")
                    color: Theme.warning
                    font.pixelSize: Theme.fontBody
                }
            }

            Repeater {
                model: page.controller.rows
                delegate: ColumnLayout {
                    id: row
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: Theme.spacingSmall

                    Rectangle {
                        visible: row.modelData.divider
                        Layout.fillWidth: true
                        Layout.topMargin: Theme.spacingSmall
                        implicitHeight: 1
                        color: Theme.divider
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spacing
                        Label {
                            Layout.preferredWidth: 88
                            Layout.alignment: Qt.AlignTop
                            text: row.modelData.label
                            font.pixelSize: row.modelData.small ? Theme.fontSmall : Theme.fontBody
                            color: Theme.textSecondary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.value
                            textFormat: Text.PlainText
                            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                            font.pixelSize: row.modelData.small ? Theme.fontSmall : Theme.fontBody
                            font.family: row.modelData.mono ? "monospace" : Qt.application.font.family
                            color: Theme.textPrimary
                        }
                    }
                }
            }

            PrimaryButton {
                objectName: "assignButton"
                visible: !page.controller.hasAsset
                Layout.topMargin: Theme.spacing
                text: qsTr("Assign to Asset")
                busy: page.controller.busy
                onClicked: page.controller.assignToAsset()
            }
            PrimaryButton {
                objectName: "detailsButton"
                visible: page.controller.hasAsset
                Layout.topMargin: Theme.spacing
                text: qsTr("View Full Details")
                onClicked: page.controller.viewFullDetails()
            }
            OutlinedButton {
                objectName: "retagButton"
                visible: page.controller.hasAsset
                text: qsTr("Re-tag / Replace Tag")
                iconName: "nfc"
                onClicked: page.controller.retag()
            }
        }
    }
}
