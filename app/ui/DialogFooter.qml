import QtQuick
import QtQuick.Layouts
import Velquin

// The row of buttons along the bottom right of a dialog, in the order they are declared.
Item {
    default property alias buttons: row.data

    implicitWidth: row.implicitWidth + 2 * Theme.spacingSmall
    implicitHeight: row.implicitHeight + 2 * Theme.spacingSmall

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Theme.spacingSmall
        spacing: Theme.spacingTiny

        Item {
            Layout.fillWidth: true
        }
    }
}
