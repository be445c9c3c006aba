import QtQuick
import QtQuick.Controls
import Velquin

// The QR scanner: the camera with a square viewfinder, the torch and camera switch in the title bar,
// and the hint while it is reading.
AppPage {
    id: page

    required property QrScannerScreen controller
    readonly property CodeScanner scanner: controller ? controller.scanner : null

    screen: controller

    component BarAction: ToolButton {
        id: action

        property string iconName: ""

        Accessible.name: text
        display: AbstractButton.IconOnly
        ToolTip.visible: hovered
        ToolTip.text: text
        contentItem: Item {
            implicitWidth: 24
            implicitHeight: 24
            Icon {
                anchors.centerIn: parent
                name: action.iconName
                color: action.enabled ? "white" : "#80FFFFFF"
            }
        }
    }

    actions: [
        BarAction {
            objectName: "toggleFlashlightButton"
            text: qsTr("Toggle Flashlight")
            iconName: page.scanner && page.scanner.torchOn ? "flash_on" : "flash_off"
            enabled: page.scanner !== null && page.scanner.hasTorch
            onClicked: if (page.scanner) page.scanner.toggleTorch()
        },
        BarAction {
            objectName: "switchCameraButton"
            text: qsTr("Switch Camera")
            iconName: "cameraswitch"
            enabled: page.scanner !== null && page.scanner.canSwitch
            onClicked: if (page.scanner) page.scanner.switchCamera()
        }
    ]

    CodeScannerView {
        anchors.fill: parent
        scanner: page.scanner
        hint: page.controller && !page.controller.processing ? page.controller.hint : ""
        windowWidthRatio: 0.7
        windowMinWidth: 180
        windowMaxWidth: 320
        windowHeightRatio: 1
        windowMinHeight: 180
        windowMaxHeight: 320
    }
}
