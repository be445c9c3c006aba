import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import QtMultimedia
import Velquin

// Takes a photo (the dialog's title says what for): the camera's picture with a shutter button, or an
// image file chosen from the disk.
ColumnLayout {
    id: page

    required property PhotoPickerScreen controller

    spacing: Theme.spacing

    VideoOutput {
        id: preview
        visible: page.controller.hasCamera
        Layout.preferredWidth: 320
        Layout.preferredHeight: 240
        fillMode: VideoOutput.PreserveAspectCrop
        Component.onCompleted: if (page.controller.hasCamera) page.controller.previewSink = preview.videoSink
    }
    Label {
        visible: !page.controller.hasCamera
        Layout.preferredWidth: 300
        wrapMode: Text.Wrap
        text: qsTr("This device has no camera. Choose a photo of the asset from a file.")
        color: Theme.textSecondary
    }
    Label {
        visible: text.length > 0
        Layout.preferredWidth: 300
        wrapMode: Text.Wrap
        text: page.controller.notice
        color: Theme.error
        font.pixelSize: Theme.fontSmall
    }
    DialogFooter {
        Layout.fillWidth: true
        Button {
            objectName: "photoCancel"
            text: qsTr("Cancel")
            flat: true
            onClicked: page.controller.close()
        }
        Button {
            objectName: "photoTake"
            text: page.controller.hasCamera ? qsTr("Take Photo") : qsTr("Choose File")
            enabled: !page.controller.hasCamera || page.controller.ready
            highlighted: true
            Material.accent: Theme.brand
            onClicked: page.controller.hasCamera ? page.controller.capture() : fileDialog.open()
        }
    }

    FileDialog {
        id: fileDialog
        objectName: "photoFileDialog"
        parentWindow: page.Window.window
        title: qsTr("Choose a photo of the asset")
        nameFilters: [qsTr("Images (*.jpg *.jpeg *.png *.webp *.heic)"), qsTr("All files (*)")]
        onAccepted: page.controller.chooseFile(selectedFile)
    }
}
