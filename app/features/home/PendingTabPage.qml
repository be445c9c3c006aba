import QtQuick
import QtQuick.Controls
import Velquin

// A tab whose feature is not built yet: its title only.
Item {
    id: page

    required property ScreenController controller

    Label {
        objectName: "pendingTabTitle"
        anchors.centerIn: parent
        text: page.controller.title
        font.pixelSize: Theme.fontTitle
        color: Theme.textSecondary
    }
}
