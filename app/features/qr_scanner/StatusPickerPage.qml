import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// "Set Status": one row per status a scan may set, the current one checked.
Item {
    id: page

    required property StatusPicker controller

    implicitHeight: column.implicitHeight + Theme.spacingLarge

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 0

        Label {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingLarge
            Layout.rightMargin: Theme.spacingLarge
            Layout.bottomMargin: Theme.spacingSmall
            text: qsTr("Set Status")
            font.pixelSize: Theme.fontTitle
            font.weight: Font.Bold
            color: Theme.textPrimary
        }
        Repeater {
            model: page.controller.statuses
            delegate: ItemDelegate {
                id: row
                required property string modelData
                required property int index
                readonly property bool current: modelData === page.controller.current
                objectName: "status" + index
                Layout.fillWidth: true
                implicitHeight: 56
                onClicked: page.controller.choose(index)

                contentItem: RowLayout {
                    spacing: Theme.spacingLarge
                    Icon {
                        name: row.current ? "check_circle" : "radio_button_unchecked"
                        color: row.current ? Theme.success : Theme.textDisabled
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData
                        font.pixelSize: Theme.fontBody
                        font.weight: row.current ? Font.Medium : Font.Normal
                        color: Theme.textPrimary
                    }
                }
            }
        }
    }
}
