import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The content of a modal progress dialog: a spinning circle beside the screen's text.
RowLayout {
    id: page

    required property ProgressScreen controller

    spacing: Theme.spacingLarge

    BusyIndicator {
        running: true
        Material.accent: Theme.brand
    }
    Label {
        Layout.fillWidth: true
        text: page.controller.text
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontBody
    }
}
