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
    // The page on top. The message sits above its bottom controls, so they stay reachable while it is
    // up: the page's footer and any bar inside it that declares `isPageFooter: true` (a tab's own
    // buttons above the tab bar, for instance).
    property Item page: null
    // Measured when a message comes and when the window or the page changes, not bound: a binding
    // would follow every item of the page and loop through their layouts.
    property real bottomClearance: 0
    readonly property real areaHeight: parent ? parent.height : 0

    function place() {
        bottomClearance = message.shown && parent ? parent.height - controlsTop(page) : 0
    }
    onPageChanged: place()
    onAreaHeightChanged: place()

    Connections {
        target: bar.message
        function onChanged() { bar.place() }
    }

    function controlsTop(item) {
        let top = parent ? parent.height : 0
        const visit = function (node) {
            if (!node || !node.visible)
                return
            if (node.isPageFooter === true || (node === item.footer && node.height > 0)) {
                top = Math.min(top, node.mapToItem(null, 0, 0).y)
                return
            }
            // Scrolled content holds no bottom bar, and walking it would follow every delegate.
            if (node instanceof Flickable)
                return
            const children = node.children
            for (let i = 0; i < children.length; ++i)
                visit(children[i])
        }
        visit(item)
        return top
    }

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
        TextButton {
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
