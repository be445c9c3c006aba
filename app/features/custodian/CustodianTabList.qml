import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The body of a custodian list tab: only a spinner while it loads, then its cards or the empty state.
// Pulling the list down fetches it again, whether it shows cards or not.
Item {
    id: frame

    // A CustodianListTab.
    required property ScreenController controller
    property Component card
    property Component listHeader
    property string emptyIcon: "inbox"
    property string emptyText: ""

    readonly property bool loading: frame.controller.loading
    readonly property int count: frame.controller.cards.length

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ListView {
        id: list
        objectName: "cardList"
        anchors.fill: parent
        visible: !frame.loading
        topMargin: Theme.spacing
        bottomMargin: Theme.spacing
        spacing: Theme.spacingSmall
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        model: frame.loading ? [] : frame.controller.cards
        header: frame.count > 0 ? frame.listHeader : null
        delegate: frame.card
        onDragEnded: if (contentY < -originY - 80 && !frame.loading) frame.controller.load()
    }

    BusyIndicator {
        objectName: "loadingIndicator"
        anchors.centerIn: parent
        visible: frame.loading
        running: visible
        Material.accent: Theme.brand
    }

    EmptyState {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: !frame.loading && frame.count === 0
        icon: frame.emptyIcon
        title: frame.emptyText
        actionText: qsTr("Refresh")
        onActionClicked: frame.controller.load()
    }
}
