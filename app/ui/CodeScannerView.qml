import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import QtMultimedia
import Velquin

// A camera scanner's area: the camera picture with the scan window and a hint, the error panel when the
// camera cannot be used, and below it a code field (typing, or a keyboard-wedge scanner: characters
// then Enter) and an image-file button, so a machine without a camera can still read codes.
Item {
    id: root

    property CodeScanner scanner: null
    property string hint: ""
    // The scan window: a fraction of the camera area's width within bounds, and its height a fraction
    // of that width within bounds (1 and equal bounds give a square).
    property real windowWidthRatio: 0.8
    property real windowMinWidth: 200
    property real windowMaxWidth: 340
    property real windowHeightRatio: 0.6
    property real windowMinHeight: 140
    property real windowMaxHeight: 220

    readonly property bool cameraError: scanner !== null && scanner.hasError

    onScannerChanged: if (scanner) scanner.videoSink = preview.videoSink

    function clamp(value, low, high) {
        return Math.max(low, Math.min(high, value))
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: cameraArea
            objectName: "cameraArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Rectangle {
                anchors.fill: parent
                color: "#0D0F12"
            }
            VideoOutput {
                id: preview
                objectName: "cameraPreview"
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectCrop
                visible: root.scanner !== null && root.scanner.active
                Component.onCompleted: if (root.scanner) root.scanner.videoSink = preview.videoSink
            }
            Label {
                objectName: "cameraStatus"
                anchors.centerIn: parent
                anchors.verticalCenterOffset: scanWindow.height / 2 + Theme.spacingHuge
                visible: root.scanner !== null && !root.scanner.active && !root.cameraError
                text: root.scanner && root.scanner.starting ? qsTr("Starting camera…") : qsTr("Camera off")
                color: "#99FFFFFF"
                font.pixelSize: Theme.fontSmall
            }
            Rectangle {
                id: scanWindow
                objectName: "scanWindow"
                anchors.centerIn: parent
                width: root.clamp(cameraArea.width * root.windowWidthRatio, root.windowMinWidth,
                                  root.windowMaxWidth)
                height: root.clamp(width * root.windowHeightRatio, root.windowMinHeight, root.windowMaxHeight)
                radius: 12
                color: "transparent"
                border.color: Theme.accent
                border.width: 2.5
                visible: !root.cameraError
            }
            Label {
                objectName: "scannerHint"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: Theme.spacingHuge
                width: Math.min(implicitWidth, parent.width - 2 * Theme.spacingLarge)
                visible: root.hint.length > 0 && !root.cameraError
                text: root.hint
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: "white"
                font.pixelSize: Theme.fontBody
                padding: Theme.spacingSmall
                leftPadding: Theme.spacingLarge
                rightPadding: Theme.spacingLarge
                background: Rectangle {
                    radius: height / 2
                    color: "#99000000"
                }
            }
            ScannerErrorWidget {
                objectName: "scannerError"
                anchors.fill: parent
                visible: root.cameraError
                errorKind: root.scanner ? root.scanner.errorKind : CameraError.GenericError
                onRetry: if (root.scanner) root.scanner.start()
            }
        }

        Pane {
            // Messages rise above the code field, so a typed code can follow at once.
            readonly property bool isPageFooter: true
            Layout.fillWidth: true
            padding: Theme.spacingSmall
            leftPadding: Theme.spacingLarge
            rightPadding: Theme.spacingSmall
            Material.elevation: 2
            background: Rectangle {
                color: Theme.surface
            }

            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 0

                    TextField {
                        id: codeField
                        objectName: "codeField"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Enter or scan code")
                        onAccepted: root.submitTyped()
                    }
                    ToolButton {
                        id: submitButton
                        objectName: "submitCodeButton"
                        enabled: codeField.text.trim().length > 0
                        Accessible.name: qsTr("Use Code")
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Use Code")
                        contentItem: Item {
                            implicitWidth: 24
                            implicitHeight: 24
                            Icon {
                                anchors.centerIn: parent
                                name: "check"
                                color: submitButton.enabled ? Theme.brand : Theme.textDisabled
                            }
                        }
                        onClicked: root.submitTyped()
                    }
                    ToolButton {
                        id: imageButton
                        objectName: "openImageButton"
                        enabled: root.scanner !== null && !root.scanner.decodingFile
                        Accessible.name: qsTr("Open Image")
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Read a code from an image file")
                        contentItem: Item {
                            implicitWidth: 24
                            implicitHeight: 24
                            Icon {
                                anchors.centerIn: parent
                                name: "image"
                                color: imageButton.enabled ? Theme.brand : Theme.textDisabled
                            }
                        }
                        onClicked: imageDialog.open()
                    }
                }
                Label {
                    objectName: "scannerNotice"
                    Layout.fillWidth: true
                    Layout.bottomMargin: Theme.spacingTiny
                    visible: text.length > 0
                    text: root.scanner ? root.scanner.notice : ""
                    wrapMode: Text.Wrap
                    color: Theme.error
                    font.pixelSize: Theme.fontSmall
                }
            }
        }
    }

    FileDialog {
        id: imageDialog
        objectName: "imageDialog"
        // Views are built before they are placed in the window, too early for the dialog to find it.
        parentWindow: root.Window.window
        title: qsTr("Open an image with a code")
        nameFilters: [qsTr("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"), qsTr("All files (*)")]
        onAccepted: if (root.scanner) root.scanner.decodeImageFile(selectedFile)
    }

    function submitTyped() {
        if (!root.scanner || codeField.text.trim().length === 0)
            return
        root.scanner.submitText(codeField.text)
        codeField.clear()
    }

    // A keyboard-wedge scanner types into whatever has focus: the code field, from the start.
    Component.onCompleted: codeField.forceActiveFocus()
}
