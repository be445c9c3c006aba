import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// One line of the sweep's result list: a section heading, an asset tile with its verification toggle,
// an unexpected tag, or the note that the space has no assets.
Item {
    id: tile

    required property int kind
    required property string title
    required property string subtitle
    required property string propertyLine
    required property var tag
    required property var assetId
    required property bool verified
    required property var row
    required property string tone
    required property string icon
    required property bool verifiable
    property SweepScreen controller: null

    readonly property bool isHeading: kind === SweepResultsModel.Heading
    readonly property bool isEmptyNote: kind === SweepResultsModel.Empty
    readonly property bool isUnexpected: kind === SweepResultsModel.Unexpected
    readonly property color toneColor: tone !== "" ? Theme[tone] : Theme.textPrimary

    // A pooled tile is only culled: hidden as well, nothing can find or press its stale content.
    ListView.onPooled: visible = false
    ListView.onReused: visible = true

    implicitHeight: isHeading ? 40 : isEmptyNote ? 56 : isUnexpected && propertyLine !== "" ? 76 : 64

    Label {
        objectName: "sectionHeading"
        visible: tile.isHeading
        anchors.left: parent.left
        anchors.leftMargin: Theme.spacingLarge
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.spacingTiny
        text: tile.title
        font.pixelSize: Theme.fontBody
        font.weight: Font.Bold
        color: tile.toneColor
    }

    Label {
        objectName: "emptySpaceText"
        visible: tile.isEmptyNote
        anchors.centerIn: parent
        text: tile.title
        color: Theme.textDisabled
    }

    ItemDelegate {
        objectName: "resultTile"
        visible: !tile.isHeading && !tile.isEmptyNote
        anchors.fill: parent
        padding: 0
        onClicked: {
            if (tile.isUnexpected)
                tile.controller.showUnexpectedDetail(tile.tag)
            else
                tile.controller.showAssetDetail(tile.row)
        }

        contentItem: RowLayout {
            spacing: Theme.spacing

            Icon {
                objectName: "tileIcon"
                Layout.leftMargin: Theme.spacingLarge
                name: tile.icon
                size: 28
                color: tile.toneColor
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "tileTitle"
                    Layout.fillWidth: true
                    text: tile.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.Medium
                    color: Theme.textPrimary
                }
                Label {
                    objectName: "tileProperty"
                    visible: tile.propertyLine !== ""
                    Layout.fillWidth: true
                    text: tile.propertyLine
                    elide: Text.ElideRight
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textSecondary
                }
                Label {
                    objectName: "tileSubtitle"
                    Layout.fillWidth: true
                    text: tile.subtitle
                    elide: Text.ElideRight
                    font.family: tile.kind === SweepResultsModel.Untagged ? Qt.application.font.family : "monospace"
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textSecondary
                }
            }
            ToolButton {
                objectName: "verifyToggle"
                visible: tile.verifiable
                Layout.rightMargin: Theme.spacingSmall
                Accessible.name: tile.verified ? qsTr("Remove verification") : qsTr("Verify by hand")
                contentItem: Icon {
                    name: tile.verified ? "check_circle" : "check_circle_outline"
                    size: 26
                    color: tile.verified ? Theme.teal : Theme.textDisabled
                }
                onClicked: tile.controller.toggleVerified(tile.assetId)
            }
        }
    }
}
