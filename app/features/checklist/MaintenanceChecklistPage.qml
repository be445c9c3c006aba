import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// A preventative maintenance check: the checklist, notes, an evidence photo and the submission.
AppPage {
    id: page

    required property MaintenanceChecklistScreen controller

    screen: controller

    Flickable {
        id: scroller
        objectName: "checklistScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            y: Theme.spacingLarge
            width: Math.min(scroller.width - 2 * Theme.spacingLarge, 720)
            spacing: Theme.spacingSmall

            Label {
                objectName: "checklistHeading"
                Layout.fillWidth: true
                text: qsTr("Preventative Maintenance Checklist")
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Check each item that passes inspection")
                wrapMode: Text.Wrap
                color: Theme.textSecondary
            }

            Repeater {
                objectName: "checklistItems"
                // A count, not the list: a toggle then updates one box instead of rebuilding all seven
                // under the finger.
                model: page.controller.checklist.length
                delegate: CheckBox {
                    required property int index
                    readonly property var entry: page.controller.checklist[index]
                    objectName: "checklistItem" + index
                    Layout.fillWidth: true
                    Layout.minimumHeight: 48
                    text: entry ? entry.text : ""
                    checked: entry ? entry.passed : false
                    enabled: !page.controller.busy
                    onToggled: page.controller.setPassed(index, checked)
                }
            }

            Label {
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacingSmall
                text: qsTr("Notes / Observations")
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
            FontMetrics {
                id: notesMetrics
                font: notesField.font
            }
            TextArea {
                id: notesField
                objectName: "notesField"
                Layout.fillWidth: true
                Accessible.name: qsTr("Notes / Observations")
                text: page.controller.notes
                wrapMode: TextEdit.Wrap
                // Three lines high, growing with what is typed.
                Layout.minimumHeight: 3 * notesMetrics.lineSpacing + topPadding + bottomPadding
                onTextChanged: page.controller.notes = text
            }

            // The photo cropped to a square with rounded corners (Qt Quick clips rectangles only).
            Canvas {
                id: preview
                objectName: "photoPreview"
                readonly property url source: page.controller.photoSource
                visible: page.controller.hasPhoto
                Layout.preferredWidth: 150
                Layout.preferredHeight: 150
                Layout.topMargin: Theme.spacingSmall
                onSourceChanged: if (source.toString() !== "") loadImage(source)
                onImageLoaded: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.beginPath()
                    ctx.roundedRect(0, 0, width, height, Theme.radius, Theme.radius)
                    ctx.clip()
                    ctx.fillStyle = Theme.divider
                    ctx.fillRect(0, 0, width, height)
                    if (!isImageLoaded(source) || photoSize.width <= 0 || photoSize.height <= 0)
                        return
                    const side = Math.min(photoSize.width, photoSize.height)
                    ctx.drawImage(source, (photoSize.width - side) / 2, (photoSize.height - side) / 2, side, side,
                                  0, 0, width, height)
                }
                // Only for the photo's own size, which the crop needs.
                Image {
                    id: photoSize
                    visible: false
                    source: preview.source
                    onStatusChanged: if (status === Image.Ready) preview.requestPaint()
                }
            }

            Button {
                objectName: "photoButton"
                Layout.fillWidth: true
                implicitHeight: 48
                enabled: !page.controller.busy
                flat: true
                font.capitalization: Font.MixedCase
                text: page.controller.hasPhoto ? qsTr("Retake Photo") : qsTr("Attach Evidence Photo")
                contentItem: RowLayout {
                    spacing: Theme.spacingSmall
                    Item { Layout.fillWidth: true }
                    Icon {
                        name: "photo_camera"
                        color: page.controller.busy ? Theme.textDisabled : Theme.brand
                    }
                    Label {
                        text: page.controller.hasPhoto ? qsTr("Retake Photo") : qsTr("Attach Evidence Photo")
                        color: page.controller.busy ? Theme.textDisabled : Theme.brand
                        font.weight: Font.Medium
                    }
                    Item { Layout.fillWidth: true }
                }
                background: Rectangle {
                    radius: 4
                    color: "transparent"
                    border.color: Theme.brand
                    border.width: 1
                }
                onClicked: page.controller.takePhoto()
            }

            ColumnLayout {
                objectName: "busyRow"
                visible: page.controller.busy
                Layout.fillWidth: true
                spacing: Theme.spacingTiny
                ProgressBar {
                    Layout.fillWidth: true
                    indeterminate: true
                }
                Label {
                    text: qsTr("Uploading photo & submitting check...")
                    textFormat: Text.PlainText
                    color: Theme.textSecondary
                }
            }

            PrimaryButton {
                objectName: "submitButton"
                Layout.topMargin: Theme.spacingSmall
                text: qsTr("Submit PM Check")
                busy: page.controller.busy
                onClicked: page.controller.submit()
            }
        }
    }
}
