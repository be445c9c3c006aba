import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// One outbox item: what it is, when it was recorded, its state chip, the server's last answer and tries,
// and for a refused item the way to retry or discard it.
Control {
    id: tile

    required property string key
    required property string description
    required property string recordedAt
    required property int sendState
    required property string stateText
    required property string answer
    required property string triesText
    required property string tone
    required property string queueIcon
    property bool busy: false

    signal retryClicked()
    signal discardClicked()

    readonly property bool refused: tile.sendState === OutboxModel.Refused

    objectName: "outboxItem"
    hoverEnabled: false
    padding: Theme.spacingLarge
    topPadding: Theme.spacing
    bottomPadding: Theme.spacing
    background: Rectangle {
        color: Theme.surface
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.divider
        }
    }

    contentItem: RowLayout {
        spacing: Theme.spacingLarge

        Icon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: Theme.spacingTiny
            name: tile.queueIcon
            size: 24
            color: tile.refused ? Theme.error : Theme.brand
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingTiny

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSmall
                Label {
                    objectName: "itemDescription"
                    Layout.fillWidth: true
                    text: tile.description
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.Medium
                    color: Theme.textPrimary
                }
                StatusChip {
                    objectName: "itemState"
                    Layout.alignment: Qt.AlignTop
                    text: tile.stateText
                    tint: Theme.toneColor(tile.tone)
                }
            }
            Label {
                Layout.fillWidth: true
                text: tile.triesText === "" ? qsTr("Recorded %1").arg(tile.recordedAt)
                                            : qsTr("Recorded %1 · %2").arg(tile.recordedAt).arg(tile.triesText)
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
            Label {
                objectName: "itemAnswer"
                Layout.fillWidth: true
                visible: tile.answer !== ""
                text: tile.refused ? qsTr("Server: %1").arg(tile.answer) : qsTr("Last try: %1").arg(tile.answer)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontSmall
                color: tile.refused ? Theme.error : Theme.textSecondary
            }
            // Only a refused item has actions; a screenful of plain rows then builds no buttons.
            Loader {
                active: tile.refused
                visible: active
                sourceComponent: RowLayout {
                    spacing: Theme.spacingSmall
                    TextButton {
                        objectName: "retryButton"
                        text: qsTr("Retry")
                        flat: true
                        enabled: !tile.busy
                        onClicked: tile.retryClicked()
                    }
                    TextButton {
                        objectName: "discardButton"
                        text: qsTr("Discard")
                        flat: true
                        enabled: !tile.busy
                        Material.foreground: Theme.error
                        onClicked: tile.discardClicked()
                    }
                }
            }
        }
    }
}
