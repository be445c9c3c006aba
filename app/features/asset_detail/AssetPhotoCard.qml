import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The asset's photo, 180 high on a light grey ground, with the camera button at its bottom right.
Rectangle {
    id: card

    required property AssetDetailScreen controller

    Layout.fillWidth: true
    implicitHeight: 180
    radius: Theme.radius
    color: Theme.divider
    clip: true

    ColumnLayout {
        objectName: "noPhoto"
        anchors.centerIn: parent
        visible: card.controller.photoUrl.length === 0
        spacing: Theme.spacingTiny
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "image"
            size: 48
            color: Theme.textDisabled
        }
        Label {
            text: qsTr("No photo uploaded")
            color: Theme.textSecondary
        }
    }
    Image {
        id: photo
        objectName: "assetPhoto"
        anchors.fill: parent
        visible: card.controller.photoUrl.length > 0 && status === Image.Ready
        source: card.controller.photoSource
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        // The disk cache keeps the file; a refresh must not be answered from memory.
        cache: false
    }
    BusyIndicator {
        anchors.centerIn: parent
        visible: card.controller.photoUrl.length > 0 && photo.status === Image.Loading
        running: visible
        Material.accent: Theme.brand
    }
    ColumnLayout {
        objectName: "photoFailed"
        anchors.centerIn: parent
        visible: card.controller.photoUrl.length > 0 && photo.status === Image.Error
        spacing: Theme.spacingTiny
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "cloud_off"
            size: 40
            color: Theme.textDisabled
        }
        Label {
            Layout.maximumWidth: card.width - 2 * Theme.spacingLarge
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Connect to local network to load photo")
            color: Theme.textSecondary
        }
    }
    Rectangle {
        anchors.fill: parent
        visible: card.controller.busy
        color: Qt.rgba(0, 0, 0, 0.45)
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
            Material.accent: "white"
        }
    }
    RoundButton {
        objectName: "photoButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.spacingSmall
        enabled: !card.controller.busy
        Accessible.name: qsTr("Take a photo of the asset")
        Material.background: Theme.brand
        contentItem: Icon {
            name: "photo_camera"
            size: 20
            color: "white"
        }
        onClicked: card.controller.uploadPhoto()
    }
}
