import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// The Scan tab: the hint, and the camera with a square aiming frame, the torch and the camera switch in
// its top-right corner (the code field below it takes typed and wedge-scanned codes).
Item {
    id: page

    required property CustodianScanTab controller
    readonly property CodeScanner scanner: controller ? controller.scanner : null

    component CameraButton: RoundButton {
        id: button

        property string iconName: ""

        Accessible.name: text
        display: AbstractButton.IconOnly
        ToolTip.visible: hovered
        ToolTip.text: text
        flat: true
        background: Rectangle {
            radius: width / 2
            color: button.down ? "#B3000000" : "#80000000"
        }
        contentItem: Item {
            implicitWidth: 24
            implicitHeight: 24
            Icon {
                anchors.centerIn: parent
                name: button.iconName
                color: button.enabled ? "white" : "#80FFFFFF"
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Label {
            objectName: "scanHint"
            Layout.fillWidth: true
            Layout.margins: Theme.spacingLarge
            text: page.controller.hint
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: Theme.fontBody
            color: Theme.textSecondary
        }
        CodeScannerView {
            id: scannerView
            objectName: "scannerView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            scanner: page.scanner
            windowWidthRatio: 0.7
            windowMinWidth: 180
            windowMaxWidth: 320
            windowHeightRatio: 1
            windowMinHeight: 180
            windowMaxHeight: 320

            Row {
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: Theme.spacingSmall
                spacing: Theme.spacingSmall
                visible: !scannerView.cameraError

                CameraButton {
                    objectName: "torchButton"
                    text: qsTr("Toggle Flashlight")
                    iconName: page.scanner && page.scanner.torchOn ? "flash_on" : "flash_off"
                    enabled: page.scanner !== null && page.scanner.hasTorch
                    onClicked: page.scanner.toggleTorch()
                }
                CameraButton {
                    objectName: "switchCameraButton"
                    text: qsTr("Switch Camera")
                    iconName: "cameraswitch"
                    enabled: page.scanner !== null && page.scanner.canSwitch
                    onClicked: page.scanner.switchCamera()
                }
            }
        }
    }
}
