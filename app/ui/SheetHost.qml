import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquin

// A modal bottom sheet holding a screen's page; as tall as the page wants, at most 90 % of the window
// (70 % when the page does not say).
Drawer {
    id: sheet

    property var args: ({})
    property QtObject screen: null
    property url pageUrl

    signal answered(var value)

    edge: Qt.BottomEdge
    parent: Overlay.overlay
    width: parent ? parent.width : 0
    height: {
        const available = parent ? parent.height : 0
        const wanted = loader.implicitHeight > 0 ? loader.implicitHeight + topPadding : available * 0.7
        return Math.min(wanted, available * 0.9)
    }
    modal: true
    // Keys go to the sheet's page while it shows (a search field there types at once, Escape closes it).
    focus: true
    interactive: args.dismissible !== false
    closePolicy: args.dismissible !== false ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
    topPadding: 20

    background: Rectangle {
        color: Theme.surface
        radius: 16
        // Square off the bottom corners.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 8
            width: 36
            height: 4
            radius: 2
            color: Theme.divider
        }
    }

    contentItem: PageLoader {
        id: loader
        focus: true
        screen: sheet.screen
        source: sheet.pageUrl
    }
}
