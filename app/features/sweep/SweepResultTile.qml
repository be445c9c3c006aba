import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// One line of the sweep's result list: a section heading, an asset tile with its verification toggle,
// an unexpected tag, or the note that the space has no assets.
Item {
    id: tile

    required property string kind
    required property string title
    required property string subtitle
    required property string propertyLine
    required property var tag
    required property var assetId
    required property bool verified
    required property int sectionIndex
    required property var row
    property SweepScreen controller: null

    readonly property color teal: "#00897B"
    readonly property bool isHeading: kind === "heading"
    readonly property bool isAsset: kind === "found" || kind === "manually_verified" || kind === "expected"
                                    || kind === "missing" || kind === "untagged"
    readonly property var sectionColors: ["#2E7D32", teal, "#F57C00", "#C62828", "#1565C0", "#F57C00"]

    implicitHeight: isHeading ? 40 : kind === "empty" ? 56 : kind === "unexpected" && propertyLine !== "" ? 76 : 64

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
        color: tile.sectionColors[tile.sectionIndex] || Theme.textPrimary
    }

    Label {
        objectName: "emptySpaceText"
        visible: tile.kind === "empty"
        anchors.centerIn: parent
        text: tile.title
        color: Theme.textDisabled
    }

    ItemDelegate {
        objectName: "resultTile"
        visible: tile.isAsset || tile.kind === "unexpected"
        anchors.fill: parent
        padding: 0
        onClicked: {
            if (tile.kind === "unexpected")
                tile.controller.openUnexpected(tile.tag)
            else
                tile.controller.openAsset(tile.row)
        }

        contentItem: RowLayout {
            spacing: Theme.spacing

            Item {
                Layout.leftMargin: Theme.spacingLarge
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                SweepIcon {
                    anchors.fill: parent
                    visible: tile.kind === "found" || tile.kind === "manually_verified" || tile.kind === "untagged"
                    name: tile.kind === "untagged" ? "tag-off" : "check-filled"
                    color: tile.kind === "found" ? "#2E7D32" : tile.kind === "untagged" ? "#F57C00" : tile.teal
                }
                LineIcon {
                    anchors.fill: parent
                    visible: tile.kind === "expected" || tile.kind === "missing" || tile.kind === "unexpected"
                    name: tile.kind === "expected" ? "info" : tile.kind === "missing" ? "error" : "warning"
                    color: tile.kind === "expected" ? "#1E88E5" : tile.kind === "missing" ? "#C62828" : "#F57C00"
                }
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
                    font.family: tile.kind === "untagged" ? Qt.application.font.family : "monospace"
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textSecondary
                }
            }
            ToolButton {
                objectName: "verifyToggle"
                visible: tile.isAsset && tile.kind !== "found"
                Layout.rightMargin: Theme.spacingSmall
                Accessible.name: tile.verified ? qsTr("Remove verification") : qsTr("Verify by hand")
                contentItem: Item {
                    implicitWidth: 26
                    implicitHeight: 26
                    SweepIcon {
                        anchors.fill: parent
                        visible: tile.verified
                        name: "check-filled"
                        color: tile.teal
                    }
                    LineIcon {
                        anchors.fill: parent
                        visible: !tile.verified
                        name: "check-circle"
                        color: Theme.textDisabled
                    }
                }
                onClicked: tile.controller.toggleVerified(tile.assetId)
            }
        }
    }
}
