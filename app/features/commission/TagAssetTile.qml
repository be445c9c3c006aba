import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// One entry of a pending/done tag list: a coloured heading, or an asset with its code. Pending assets
// react to a tap while `tappable`; done ones never do.
Item {
    id: tile

    required property string kind
    required property string assetId
    required property string title
    required property string code
    required property bool done
    required property string tone
    // The trailing icon of a pending asset ("edit", "chevron_right"); hidden when empty.
    property string pendingAction: "chevron_right"
    property bool tappable: true

    readonly property bool isHeading: kind === "heading"

    signal tapped(string assetId)

    // A pooled tile is only culled: hidden as well, nothing can find or press its stale content.
    ListView.onPooled: visible = false
    ListView.onReused: visible = true

    implicitHeight: isHeading ? 40 : 64

    Label {
        objectName: "listHeading"
        visible: tile.isHeading
        anchors.left: parent.left
        anchors.leftMargin: Theme.spacingLarge
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.spacingTiny
        text: tile.isHeading ? tile.title : ""
        font.pixelSize: Theme.fontBody
        font.weight: Font.Bold
        color: tile.isHeading ? Theme[tile.tone] : Theme.textPrimary
    }

    ItemDelegate {
        objectName: tile.done ? "doneTile" : "pendingTile"
        visible: !tile.isHeading
        anchors.fill: parent
        padding: 0
        enabled: !tile.done && tile.tappable
        onClicked: tile.tapped(tile.assetId)

        contentItem: RowLayout {
            spacing: Theme.spacing

            Icon {
                Layout.leftMargin: Theme.spacingLarge
                name: tile.done ? "check_circle" : "nfc"
                size: 28
                color: tile.done ? Theme.success : Theme.warning
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "tileTitle"
                    Layout.fillWidth: true
                    text: tile.isHeading ? "" : tile.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.Medium
                    color: Theme.textPrimary
                }
                Label {
                    objectName: "tileCode"
                    Layout.fillWidth: true
                    text: tile.isHeading ? "" : tile.code
                    elide: Text.ElideRight
                    font.family: "monospace"
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textSecondary
                }
            }
            Icon {
                Layout.rightMargin: Theme.spacingLarge
                visible: tile.done || (tile.pendingAction !== "" && tile.tappable)
                name: tile.done ? "check" : tile.pendingAction
                color: tile.done ? Theme.success : Theme.textSecondary
            }
        }
    }
}
