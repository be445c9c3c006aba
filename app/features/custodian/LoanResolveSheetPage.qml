import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// How a guest loan ended: returned, damaged or lost.
FocusScope {
    id: page

    required property LoanResolveSheet controller

    implicitHeight: column.implicitHeight + Theme.spacingLarge

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        Label {
            objectName: "sheetTitle"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingLarge
            Layout.rightMargin: Theme.spacingLarge
            text: page.controller.assetName
            elide: Label.ElideRight
            font.pixelSize: Theme.fontTitle
            font.weight: Font.Bold
            color: Theme.textPrimary
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingLarge
            Layout.rightMargin: Theme.spacingLarge
            Layout.topMargin: Theme.spacingTiny
            text: page.controller.guestLine
            elide: Label.ElideRight
            color: Theme.textSecondary
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacing
            Layout.bottomMargin: Theme.spacingSmall
            implicitHeight: 1
            color: Theme.divider
        }
        Repeater {
            model: [
                { status: "Returned", label: qsTr("Mark Returned"), icon: "check_circle", tint: Theme.success },
                { status: "Damaged", label: qsTr("Mark Damaged"), icon: "build", tint: Theme.warning },
                { status: "Lost", label: qsTr("Mark Lost"), icon: "help", tint: Theme.error }
            ]
            delegate: ItemDelegate {
                id: row
                required property var modelData
                objectName: "mark" + modelData.status
                Layout.fillWidth: true
                implicitHeight: 56
                contentItem: RowLayout {
                    spacing: Theme.spacingLarge
                    Icon {
                        name: row.modelData.icon
                        color: row.modelData.tint
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.label
                        font.pixelSize: Theme.fontBody + 2
                        font.weight: Font.Medium
                        color: row.modelData.tint
                    }
                }
                onClicked: page.controller.choose(modelData.status)
            }
        }
    }
}
