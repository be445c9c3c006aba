import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// What a list shows when it has nothing: an icon, a title, an explanation and an optional action.
ColumnLayout {
    id: root

    property string icon: "inbox"
    property color iconColor: Theme.textDisabled
    property string title: ""
    property string text: ""
    property string actionText: ""

    signal actionClicked()

    spacing: Theme.spacingSmall
    width: Math.min(parent ? parent.width - 2 * Theme.spacingHuge : implicitWidth, Theme.contentMaxWidth)

    Icon {
        Layout.alignment: Qt.AlignHCenter
        name: root.icon
        size: 56
        color: root.iconColor
    }
    Label {
        Layout.fillWidth: true
        visible: text.length > 0
        text: root.title
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontTitle
        color: Theme.textPrimary
    }
    Label {
        Layout.fillWidth: true
        visible: text.length > 0
        text: root.text
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.textSecondary
    }
    TextButton {
        Layout.alignment: Qt.AlignHCenter
        visible: root.actionText.length > 0
        text: root.actionText
        flat: true
        onClicked: root.actionClicked()
    }
}
