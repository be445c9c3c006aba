import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The transient message at the bottom of the window, coloured by its tone. A popup of its own so
// that it shows above open sheets and dialogs; it never takes the keyboard focus.
Popup {
    id: bar

    required property MessageState message
    // Room kept free at the bottom, so a page's own bottom bar stays reachable under the message.
    property real bottomClearance: 0

    parent: Overlay.overlay
    width: Math.min(parent ? parent.width - 2 * Theme.spacing : 400, Theme.contentMaxWidth)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - Theme.spacing - bottomClearance : 0
    z: 1000
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 0
    visible: message.shown

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
    }

    background: Rectangle {
        objectName: "snackBar"
        radius: 4
        color: Theme.toneColor(bar.message.tone)

        MouseArea {
            anchors.fill: parent
            onClicked: bar.message.hide()
        }
    }

    contentItem: RowLayout {
        spacing: Theme.spacingSmall

        Label {
            objectName: "snackBarText"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingLarge
            Layout.topMargin: Theme.spacing
            Layout.bottomMargin: Theme.spacing
            text: bar.message.text
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: Theme.fontBody
        }
        Button {
            objectName: "snackBarAction"
            Layout.rightMargin: Theme.spacingSmall
            visible: bar.message.actionLabel.length > 0
            text: bar.message.actionLabel
            flat: true
            Material.foreground: "white"
            font.bold: true
            onClicked: bar.message.triggerAction()
        }
    }
}
