import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// One card of the asset page: a white rounded pane with an optional bold heading over its rows.
Pane {
    id: card

    property string heading: ""
    default property alias rows: column.data

    Layout.fillWidth: true
    padding: Theme.spacingLarge
    Material.background: Theme.surface
    Material.elevation: 1

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.spacingSmall

        Label {
            visible: card.heading.length > 0
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.spacingTiny
            text: card.heading
            font.pixelSize: Theme.fontBody + 2
            font.weight: Font.Bold
            color: Theme.textPrimary
        }
    }
}
