import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// The asset's maintenance checks kept on this device, newest first, with what each one found.
AssetCard {
    id: card

    property var entries: []

    objectName: "pmHistoryCard"
    visible: entries.length > 0
    heading: qsTr("Maintenance History")

    Repeater {
        model: card.entries
        delegate: ColumnLayout {
            required property var modelData
            required property int index
            objectName: "pmHistoryEntry" + index
            Layout.fillWidth: true
            spacing: Theme.spacingTiny

            Rectangle {
                visible: index > 0
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.divider
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSmall
                Icon {
                    name: modelData.passed ? "check_circle" : "report_problem"
                    color: modelData.passed ? Theme.success : Theme.warning
                }
                Label {
                    Layout.fillWidth: true
                    text: modelData.status
                    font.weight: Font.Medium
                    color: Theme.textPrimary
                }
                Label {
                    text: modelData.checkedAt
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textSecondary
                }
            }
            Label {
                objectName: "pmSummary"
                visible: text.length > 0
                Layout.fillWidth: true
                text: modelData.summary
                color: Theme.textSecondary
            }
            Label {
                objectName: "pmFailedItems"
                visible: modelData.failedItems.length > 0
                Layout.fillWidth: true
                text: qsTr("Needs attention: %1").arg(modelData.failedItems.join("; "))
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.darkOrange
            }
            Label {
                objectName: "pmNotes"
                visible: modelData.notes.length > 0
                Layout.fillWidth: true
                text: modelData.notes
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.italic: true
                color: Theme.textPrimary
            }
        }
    }
}
