import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The camera permission block of the about dialog: whether the camera may be used, a row that asks
// for it, and the way to the app's settings page.
ColumnLayout {
    id: root

    readonly property color rowColor: Theme.toneColor(logic.rowTone)

    spacing: Theme.spacingSmall

    PermissionStatusController {
        id: logic
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Theme.divider
    }
    Label {
        Layout.topMargin: Theme.spacingTiny
        text: qsTr("Permissions")
        font.pixelSize: Theme.fontBody
        font.bold: true
        color: Theme.textPrimary
    }
    Rectangle {
        objectName: "cameraPermissionRow"
        Layout.fillWidth: true
        implicitHeight: rowContent.implicitHeight + 2 * Theme.spacingSmall
        radius: Theme.radius / 2
        color: tap.pressed ? Qt.rgba(root.rowColor.r, root.rowColor.g, root.rowColor.b, 0.12) : "transparent"

        RowLayout {
            id: rowContent
            anchors.fill: parent
            anchors.leftMargin: Theme.spacingTiny
            anchors.rightMargin: Theme.spacingTiny
            spacing: Theme.spacingSmall

            Icon {
                objectName: "cameraPermissionIcon"
                name: logic.rowIcon
                size: 24
                color: root.rowColor
            }
            Label {
                objectName: "cameraPermissionText"
                Layout.fillWidth: true
                text: logic.rowText
                color: root.rowColor
                font.pixelSize: Theme.fontBody
                elide: Text.ElideRight
            }
            Icon {
                objectName: "cameraPermissionChevron"
                visible: logic.tappable
                name: "chevron_right"
                size: 24
                color: root.rowColor
            }
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            enabled: logic.tappable
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: logic.requestPermission()
        }
    }
    Button {
        id: settingsButton
        objectName: "openAppSettingsButton"
        flat: true
        font.capitalization: Font.MixedCase
        font.pixelSize: Theme.fontSmall
        Material.foreground: Theme.brand
        text: qsTr("Open App Settings")
        leftPadding: Theme.spacingTiny
        onClicked: logic.openAppSettings()

        contentItem: Row {
            spacing: Theme.spacingTiny

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "settings"
                size: 16
                color: Theme.brand
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Open App Settings")
                font: settingsButton.font
                color: Theme.brand
            }
        }
    }
}
