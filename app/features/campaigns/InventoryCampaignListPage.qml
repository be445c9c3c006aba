import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The inventory campaigns held locally, with a refresh that synchronises first.
AppPage {
    id: page

    required property InventoryCampaignListScreen controller

    screen: controller
    actions: [
        ToolButton {
            objectName: "refreshButton"
            enabled: !page.controller.loading
            Accessible.name: qsTr("Refresh")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Sync and refresh")
            contentItem: Item {
                implicitWidth: 24
                implicitHeight: 24
                Icon {
                    anchors.centerIn: parent
                    name: "refresh"
                    color: "white"
                }
            }
            onClicked: page.controller.refresh()
        }
    ]

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: page.controller.loading
        running: visible
    }

    Label {
        objectName: "errorMessage"
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.spacingHuge, Theme.contentMaxWidth)
        visible: !page.controller.loading && page.controller.errorMessage !== ""
        text: page.controller.errorMessage
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.error
    }

    EmptyState {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: !page.controller.loading && page.controller.errorMessage === ""
                 && page.controller.campaigns.length === 0
        icon: "fact_check"
        title: qsTr("No active inventory campaigns synced.")
        text: qsTr("Campaigns arrive with the next synchronisation.")
        actionText: qsTr("Sync now")
        onActionClicked: page.controller.refresh()
    }

    ListView {
        objectName: "campaignList"
        anchors.fill: parent
        anchors.margins: Theme.spacingLarge
        visible: !page.controller.loading && page.controller.errorMessage === ""
        spacing: Theme.spacingSmall
        clip: true
        model: page.controller.campaigns
        ScrollBar.vertical: ScrollBar {}
        delegate: CampaignCard {
            required property var modelData
            required property int index
            width: ListView.view ? ListView.view.width : 0
            symbol: "fact_check"
            title: modelData.title
            subtitle: modelData.subtitle
            onClicked: page.controller.openCampaign(index)
        }
    }
}
