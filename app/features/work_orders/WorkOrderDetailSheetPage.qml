import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// One work order in a bottom sheet: title, priority and status, the asset, the description, the
// photos with "Attach Photo", and the status chips.
Flickable {
    id: page

    required property WorkOrderDetailSheet controller

    implicitHeight: content.implicitHeight + Theme.spacingHuge
    contentWidth: width
    contentHeight: content.implicitHeight + Theme.spacingHuge
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {}

    component Caption: Label {
        Layout.topMargin: Theme.spacing
        font.pixelSize: Theme.fontSmall
        font.weight: Font.Medium
        color: Theme.textSecondary
    }

    ColumnLayout {
        id: content
        x: (page.width - width) / 2
        y: Theme.spacingSmall
        width: Math.min(page.width - 2 * Theme.spacingLarge, 720)
        spacing: Theme.spacingSmall

        Label {
            objectName: "workOrderTitle"
            Layout.fillWidth: true
            text: page.controller.title
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontTitle
            font.bold: true
            color: Theme.textPrimary
        }
        RowLayout {
            spacing: Theme.spacingSmall
            WorkOrderBadge {
                objectName: "priorityBadge"
                text: page.controller.priorityText
                colorName: page.controller.priorityColor
            }
            WorkOrderBadge {
                objectName: "sheetStatusBadge"
                text: page.controller.status
                colorName: page.controller.statusColor
            }
        }

        Caption { text: qsTr("Asset") }
        Button {
            id: assetButton
            objectName: "viewAssetButton"
            Layout.leftMargin: -Theme.spacingSmall
            flat: true
            Material.foreground: Theme.link
            onClicked: page.controller.viewAsset()
            contentItem: RowLayout {
                spacing: Theme.spacingSmall
                Icon {
                    name: "open_in_new"
                    size: 18
                    color: Theme.link
                }
                Label {
                    text: page.controller.assetName
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.fontBody
                    font.capitalization: Font.MixedCase
                    color: Theme.link
                }
            }
        }

        Caption { text: qsTr("Description") }
        Label {
            objectName: "workOrderDescription"
            Layout.fillWidth: true
            text: page.controller.description
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBody
            color: Theme.textPrimary
        }

        Caption { text: qsTr("Attachments") }
        ListView {
            objectName: "photoStrip"
            Layout.fillWidth: true
            Layout.preferredHeight: 80
            visible: page.controller.photos.length > 0
            orientation: ListView.Horizontal
            spacing: Theme.spacingSmall
            clip: true
            model: page.controller.photos
            delegate: Rectangle {
                id: thumb
                required property var modelData
                objectName: "photoThumb"
                width: 80
                height: 80
                radius: Theme.radius
                color: Theme.divider
                clip: true
                Accessible.name: modelData.name
                Image {
                    id: photo
                    objectName: "photoImage"
                    anchors.fill: parent
                    source: thumb.modelData.source
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 160
                    sourceSize.height: 160
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    visible: photo.status === Image.Loading
                    running: visible
                    Material.accent: Theme.brand
                }
                Icon {
                    objectName: "brokenPhoto"
                    anchors.centerIn: parent
                    visible: photo.status === Image.Error
                    name: "broken_image"
                    color: Theme.textDisabled
                }
            }
        }
        Button {
            objectName: "attachPhotoButton"
            highlighted: true
            Material.background: Theme.brand
            font.capitalization: Font.MixedCase
            font.pixelSize: Theme.fontSmall
            onClicked: page.controller.attachPhoto()
            contentItem: RowLayout {
                spacing: Theme.spacingTiny
                Icon {
                    name: "photo_camera"
                    size: 18
                    color: "white"
                }
                Label {
                    text: qsTr("Attach Photo")
                    font.pixelSize: Theme.fontSmall
                    font.weight: Font.Medium
                    color: "white"
                }
            }
        }

        Caption { text: qsTr("Update Status") }
        Flow {
            objectName: "statusChips"
            Layout.fillWidth: true
            spacing: Theme.spacingSmall
            Repeater {
                model: page.controller.statusChoices
                delegate: AbstractButton {
                    id: choice
                    required property var modelData
                    readonly property color tint: Theme.colorNamed(modelData.color)
                    objectName: "status_" + modelData.status
                    implicitWidth: choiceLabel.implicitWidth + 2 * Theme.spacing
                    implicitHeight: 36
                    Accessible.name: modelData.status
                    onClicked: page.controller.chooseStatus(modelData.status)
                    background: Rectangle {
                        radius: height / 2
                        color: choice.modelData.current ? choice.tint
                                                        : Qt.rgba(choice.tint.r, choice.tint.g, choice.tint.b, 0.08)
                        border.width: choice.modelData.current ? 0 : 1
                        border.color: Qt.rgba(choice.tint.r, choice.tint.g, choice.tint.b, 0.5)
                    }
                    contentItem: Label {
                        id: choiceLabel
                        text: choice.modelData.status
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: Theme.fontBody
                        font.weight: Font.Medium
                        color: choice.modelData.current ? "white" : choice.tint
                    }
                }
            }
        }
    }
}
