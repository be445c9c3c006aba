import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// One distinct tag of the scan list: whether it carries this system's code, what it is (the asset's
// name once known), and the tag as read.
ItemDelegate {
    id: tile

    required property string tag
    required property string title
    required property int titleStyle
    required property bool encoded

    objectName: "tagTile"
    implicitHeight: 72
    padding: 0

    contentItem: RowLayout {
        spacing: Theme.spacingLarge

        Icon {
            Layout.leftMargin: Theme.spacingLarge
            name: tile.encoded ? "check_circle" : "warning"
            color: tile.encoded ? Theme.success : Theme.warning
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.rightMargin: Theme.spacingLarge
            spacing: 2
            Label {
                objectName: "tagTitle"
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.fontBody
                font.family: tile.titleStyle === ScanTagsModel.CodeTitle
                             || tile.titleStyle === ScanTagsModel.UnencodedTitle
                             ? "monospace" : Qt.application.font.family
                font.weight: {
                    switch (tile.titleStyle) {
                    case ScanTagsModel.NameTitle: return Font.Bold
                    case ScanTagsModel.CodeTitle: return Font.DemiBold
                    case ScanTagsModel.ForeignTitle: return Font.Medium
                    default: return Font.Normal
                    }
                }
                color: Theme.textPrimary
            }
            Label {
                Layout.fillWidth: true
                text: tile.tag
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: Theme.fontSmall
                font.family: "monospace"
                color: Theme.textSecondary
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.divider
    }
}
