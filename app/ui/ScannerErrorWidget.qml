import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// Fills a scanner's camera area when the camera reports an error: what went wrong and the way out.
// The host page restarts its camera on retry().
Rectangle {
    id: root

    property int errorKind: CameraError.GenericError

    signal retry()

    readonly property color accent: Theme.toneColor(logic.tone)

    implicitWidth: 360
    implicitHeight: 480
    color: "#121417"

    ScannerErrorController {
        id: logic
        errorKind: root.errorKind
        onRetryRequested: root.retry()
    }

    component ActionButton: Button {
        id: action

        property string iconName: ""
        property bool filled: true

        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: Math.min(root.width - 2 * Theme.spacingHuge, 300)
        implicitHeight: 48
        highlighted: filled
        flat: !filled
        Material.background: filled ? root.accent : "transparent"
        Material.foreground: "white"
        font.capitalization: Font.MixedCase

        contentItem: Item {
            implicitWidth: row.implicitWidth
            implicitHeight: row.implicitHeight

            Row {
                id: row
                anchors.centerIn: parent
                spacing: Theme.spacingSmall

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: action.iconName
                    size: 20
                    color: "white"
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: action.text
                    color: "white"
                    font.pixelSize: Theme.fontBody
                    font.weight: Font.Medium
                }
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight + 2 * Theme.spacingHuge)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content
            anchors.centerIn: parent
            width: Math.min(parent.width - 2 * Theme.spacingHuge, Theme.contentMaxWidth)
            spacing: Theme.spacingLarge

            Rectangle {
                objectName: "scannerErrorBadge"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 96
                Layout.preferredHeight: 96
                radius: width / 2
                color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.15)

                Icon {
                    objectName: "scannerErrorIcon"
                    anchors.centerIn: parent
                    name: logic.icon
                    size: 48
                    color: root.accent
                }
            }
            Label {
                objectName: "scannerErrorTitle"
                Layout.fillWidth: true
                text: logic.title
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: "white"
                font.pixelSize: Theme.fontTitle + 2
                font.bold: true
            }
            Label {
                objectName: "scannerErrorMessage"
                Layout.fillWidth: true
                Layout.bottomMargin: Theme.spacingSmall
                text: logic.message
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: "#B3FFFFFF"
                font.pixelSize: Theme.fontBody
            }
            ActionButton {
                objectName: "grantPermissionButton"
                visible: logic.permissionCase
                text: qsTr("Grant Camera Permission")
                iconName: "shield"
                onClicked: logic.grantPermission()
            }
            ActionButton {
                objectName: "openSettingsButton"
                visible: logic.permissionCase
                filled: false
                text: qsTr("Open App Settings")
                iconName: "settings"
                onClicked: logic.openAppSettings()
            }
            ActionButton {
                objectName: "retryCameraButton"
                visible: !logic.permissionCase
                text: qsTr("Retry Camera")
                iconName: "refresh"
                onClicked: logic.retry()
            }
        }
    }
}
