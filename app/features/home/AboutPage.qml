import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The about dialog's content: the app's name, version and logo, the developer and the permission panel.
ColumnLayout {
    id: page

    required property AboutScreen controller

    spacing: Theme.spacing

    RowLayout {
        spacing: Theme.spacingLarge
        Image {
            source: Theme.logo
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
            sourceSize: Qt.size(128, 128)
            smooth: true
        }
        ColumnLayout {
            spacing: Theme.spacingTiny
            Label {
                objectName: "aboutName"
                text: page.controller.appName
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            Label {
                objectName: "aboutVersion"
                text: page.controller.version
                font.pixelSize: Theme.fontBody
                color: Theme.textSecondary
            }
        }
    }
    Image {
        objectName: "developerLogo"
        source: "qrc:/Velquin/icons/ostrelco-logo.jpg"
        Layout.preferredWidth: 160
        Layout.preferredHeight: 48
        sourceSize: Qt.size(320, 96)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
    Label {
        Layout.fillWidth: true
        text: page.controller.fullName
        wrapMode: Text.Wrap
        font.pixelSize: Theme.fontBody
        color: Theme.textPrimary
    }
    Label {
        text: qsTr("Developer: Ostrelco")
        font.pixelSize: Theme.fontBody
        color: Theme.textSecondary
    }
    PermissionStatusWidget {
        Layout.fillWidth: true
    }
    DialogFooter {
        Layout.fillWidth: true
        Button {
            objectName: "aboutClose"
            text: qsTr("Close")
            flat: true
            Material.foreground: Theme.brand
            onClicked: page.controller.close()
        }
    }
}
