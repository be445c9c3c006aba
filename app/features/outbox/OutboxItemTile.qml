import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquin

// One outbox item: what it is, when it was recorded, its state chip, the server's last answer and tries,
// and for a refused item the way to retry or discard it.
// Plain items and texts placed by a column rather than controls and labels in nested layouts: a screenful of these
// is built in the frame that first shows the list, and that frame has to stay within its budget.
Rectangle {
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
    implicitHeight: Math.max(icon.y + icon.height, lines.y + lines.height) + Theme.spacing
    color: Theme.surface

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.divider
    }

    Icon {
        id: icon
        x: Theme.spacingLarge
        y: Theme.spacing + Theme.spacingTiny
        name: tile.queueIcon
        size: 24
        color: tile.refused ? Theme.error : Theme.brand
    }

    Column {
        id: lines
        x: icon.x + icon.width + Theme.spacingLarge
        y: Theme.spacing
        width: tile.width - x - Theme.spacingLarge
        spacing: Theme.spacingTiny

        Item {
            width: lines.width
            height: Math.max(description.height, chip.height)

            Text {
                id: description
                objectName: "itemDescription"
                width: parent.width - chip.width - Theme.spacingSmall
                text: tile.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontBody
                font.weight: Font.Medium
                color: Theme.textPrimary
            }
            StatusChip {
                id: chip
                objectName: "itemState"
                anchors.right: parent.right
                text: tile.stateText
                tint: Theme.toneColor(tile.tone)
            }
        }
        Text {
            width: lines.width
            text: tile.triesText === "" ? qsTr("Recorded %1").arg(tile.recordedAt)
                                        : qsTr("Recorded %1 · %2").arg(tile.recordedAt).arg(tile.triesText)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSmall
            color: Theme.textSecondary
        }
        Text {
            objectName: "itemAnswer"
            width: lines.width
            visible: tile.answer !== ""
            text: tile.refused ? qsTr("Server: %1").arg(tile.answer) : qsTr("Last try: %1").arg(tile.answer)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSmall
            color: tile.refused ? Theme.error : Theme.textSecondary
        }
        // Only a refused item has actions; a screenful of plain rows then builds no buttons.
        Loader {
            active: tile.refused
            visible: active
            sourceComponent: Row {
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
