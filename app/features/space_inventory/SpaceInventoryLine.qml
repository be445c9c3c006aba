import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// One line of a room list: a section heading, an asset card, or an unexpected tag.
Item {
    id: line

    required property int kind
    required property var title
    required property var subtitle
    required property var colorName
    required property var assetId
    required property var row
    required property var status
    required property var statusColor
    required property var found
    required property var chips
    required property var imageUrl
    property SpaceInventoryScreen controller: null

    readonly property bool isHeading: kind === SpaceAssetListModel.Heading
    readonly property bool isTag: kind === SpaceAssetListModel.Tag
    readonly property bool isAsset: !isHeading && !isTag

    // A pooled line is only culled: hidden as well, nothing can find or press its stale content.
    ListView.onPooled: visible = false
    ListView.onReused: visible = true

    width: ListView.view ? ListView.view.width : 0
    implicitHeight: isHeading ? heading.implicitHeight : isTag ? 56 : card.implicitHeight + Theme.spacingSmall

    Label {
        id: heading
        objectName: "sectionHeading"
        visible: line.isHeading
        width: parent.width
        leftPadding: Theme.spacingLarge
        rightPadding: Theme.spacingLarge
        topPadding: Theme.spacingLarge
        bottomPadding: Theme.spacingSmall
        text: line.isHeading ? line.title : ""
        elide: Text.ElideRight
        font.pixelSize: Theme.fontSmall
        font.bold: true
        font.letterSpacing: 1.2
        color: Theme.colorNamed(line.colorName)
    }

    RowLayout {
        objectName: "unexpectedTag"
        visible: line.isTag
        anchors.fill: parent
        anchors.leftMargin: Theme.spacingLarge
        anchors.rightMargin: Theme.spacingLarge
        spacing: Theme.spacing

        Icon {
            name: "warning"
            color: Theme.warning
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: line.isTag ? line.title : ""
                elide: Text.ElideMiddle
                font.family: "monospace"
                color: Theme.textPrimary
            }
            Label {
                Layout.fillWidth: true
                text: line.isTag ? line.subtitle : ""
                elide: Text.ElideMiddle
                font.family: "monospace"
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
        }
    }

    AssetCardTile {
        id: card
        visible: line.isAsset
        x: Theme.spacingLarge
        width: parent.width - 2 * Theme.spacingLarge
        // A line being removed may read its roles as undefined for a moment.
        name: line.isAsset ? line.title || "" : ""
        qrCode: line.isAsset ? line.subtitle || "" : ""
        status: line.isAsset ? line.status || "-" : "-"
        statusColor: line.isAsset ? line.statusColor || "grey" : "grey"
        found: line.isAsset && line.found === true
        chips: line.isAsset && line.chips ? line.chips : []
        imageUrl: line.isAsset && line.imageUrl ? line.imageUrl : ""
        onToggled: if (line.controller) line.controller.setFound(line.assetId, !line.found)
        onTapped: if (line.controller) line.controller.openAssetDetail(line.row)
    }
}
