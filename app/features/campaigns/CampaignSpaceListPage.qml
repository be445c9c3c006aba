import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The rooms of one campaign with their audit progress.
AppPage {
    id: page

    required property CampaignSpaceListScreen controller

    screen: controller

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
                 && page.controller.rooms.length === 0
        icon: "meeting_room"
        title: qsTr("No assigned spaces for this campaign.")
        text: qsTr("Rooms appear once their assets are synced.")
    }

    ListView {
        objectName: "roomList"
        anchors.fill: parent
        anchors.margins: Theme.spacingLarge
        visible: !page.controller.loading && page.controller.errorMessage === ""
        spacing: Theme.spacingSmall
        clip: true
        model: page.controller.rooms
        ScrollBar.vertical: ScrollBar {}
        delegate: CampaignCard {
            required property var modelData
            required property int index
            width: ListView.view ? ListView.view.width : 0
            symbol: "meeting_room"
            title: modelData.title
            subtitle: modelData.subtitle
            status: modelData.progress
            statusIcon: modelData.complete ? "check_circle" : "pending"
            statusColor: modelData.complete ? Theme.success : Theme.warning
            onClicked: page.controller.openRoom(index)
        }
    }
}
