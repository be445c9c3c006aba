import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// One card of the settings tab: a white, slightly raised panel whose children stack in a column.
Pane {
    id: card

    default property alias content: column.data

    Layout.fillWidth: true
    padding: Theme.spacingLarge
    Material.elevation: 1
    background: Rectangle {
        color: Theme.surface
        radius: Theme.radius
        border.color: Theme.divider
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: Theme.spacingSmall
    }
}
