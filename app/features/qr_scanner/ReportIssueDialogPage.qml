import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// An issue with the scanned asset: a title, a description and a photo, sent as a new work order.
ColumnLayout {
    id: page

    required property ReportIssueDialog controller

    spacing: Theme.spacingSmall

    TextField {
        id: titleField
        objectName: "titleField"
        Layout.fillWidth: true
        placeholderText: qsTr("Title")
        text: page.controller.issueTitle
        onTextChanged: page.controller.issueTitle = text
        onAccepted: page.controller.submit()
        Material.accent: Theme.brand
        Component.onCompleted: forceActiveFocus()
    }
    TextArea {
        objectName: "descriptionField"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(implicitHeight, 84)
        placeholderText: qsTr("Description")
        wrapMode: TextEdit.Wrap
        text: page.controller.description
        onTextChanged: page.controller.description = text
        Material.accent: Theme.brand
    }
    Image {
        objectName: "photoThumbnail"
        Layout.preferredWidth: 100
        Layout.preferredHeight: 100
        Layout.topMargin: Theme.spacingSmall
        visible: page.controller.hasPhoto
        source: page.controller.photoUrl
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        sourceSize.width: 200
        sourceSize.height: 200
    }
    Button {
        id: photoButton
        objectName: "photoButton"
        flat: true
        enabled: !page.controller.busy
        text: page.controller.hasPhoto ? qsTr("Retake Photo") : qsTr("Add Photo")
        Material.foreground: Theme.brand
        contentItem: RowLayout {
            spacing: Theme.spacingSmall
            Icon {
                name: "photo_camera"
                color: photoButton.enabled ? Theme.brand : Theme.textDisabled
            }
            Label {
                text: photoButton.text
                font.pixelSize: Theme.fontBody
                font.weight: Font.Medium
                color: photoButton.enabled ? Theme.brand : Theme.textDisabled
            }
        }
        onClicked: page.controller.takePhoto()
    }
    ProgressBar {
        objectName: "uploadProgress"
        Layout.fillWidth: true
        visible: page.controller.busy
        indeterminate: true
        Material.accent: Theme.brand
    }
    Label {
        visible: page.controller.busy
        text: qsTr("Uploading photo...")
        font.pixelSize: Theme.fontSmall
        color: Theme.textSecondary
    }
    DialogFooter {
        Layout.fillWidth: true
        TextButton {
            objectName: "reportCancel"
            text: qsTr("Cancel")
            flat: true
            enabled: !page.controller.busy
            onClicked: page.controller.cancel()
        }
        TextButton {
            objectName: "reportSubmit"
            text: qsTr("Submit")
            highlighted: true
            enabled: !page.controller.busy
            onClicked: page.controller.submit()
        }
    }
}
