import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The approval requests waiting for the signed-in manager, each with its Approve and Reject buttons.
AppPage {
    id: page

    required property ApprovalsScreen controller

    screen: controller
    actions: [
        ToolButton {
            objectName: "refreshButton"
            visible: page.controller.online
            enabled: !page.controller.loading
            Accessible.name: qsTr("Refresh")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Refresh")
            contentItem: Item {
                implicitWidth: 24
                implicitHeight: 24
                Icon {
                    anchors.centerIn: parent
                    name: "refresh"
                    color: "white"
                }
            }
            onClicked: page.controller.load()
        }
    ]

    EmptyState {
        objectName: "offlineState"
        anchors.centerIn: parent
        visible: !page.controller.online
        icon: "wifi_off"
        title: qsTr("Approvals are only available online.")
    }

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: page.controller.online && page.controller.loading
        running: visible
    }

    EmptyState {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: page.controller.online && !page.controller.loading && page.controller.requests.length === 0
        icon: "task_alt"
        title: qsTr("No pending approvals for you.")
        actionText: qsTr("Refresh")
        onActionClicked: page.controller.load()
    }

    ListView {
        objectName: "requestList"
        anchors.fill: parent
        anchors.margins: Theme.spacingLarge
        visible: page.controller.online && !page.controller.loading && page.controller.requests.length > 0
        spacing: Theme.spacing
        clip: true
        model: page.controller.requests
        ScrollBar.vertical: ScrollBar {}
        delegate: ApprovalCard {
            required property var modelData
            required property int index
            width: ListView.view ? Math.min(ListView.view.width, 720) : 0
            x: ListView.view ? (ListView.view.width - width) / 2 : 0
            card: modelData
            enabled: !page.controller.deciding
            onApproveClicked: page.controller.approve(index)
            onRejectClicked: page.controller.reject(index)
        }
    }
}
