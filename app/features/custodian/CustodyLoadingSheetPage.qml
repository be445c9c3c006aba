import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// While a scanned code is looked up: a spinner and what is happening.
Item {
    id: page

    required property CustodyLoadingSheet controller

    implicitHeight: column.implicitHeight + 2 * Theme.spacingHuge

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: Theme.spacingLarge

        BusyIndicator {
            objectName: "lookupSpinner"
            Layout.alignment: Qt.AlignHCenter
            running: true
            Material.accent: Theme.brand
        }
        Label {
            objectName: "lookupText"
            Layout.alignment: Qt.AlignHCenter
            text: page.controller.text
            font.pixelSize: Theme.fontBody
            color: Theme.textSecondary
        }
    }
}
