import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// Search of the local register: the query field sits in the title bar and has the focus; the rows of
// the latest search below, a tap opens the asset.
AppPage {
    id: page

    required property AssetSearchScreen controller

    screen: controller

    header: ToolBar {
        Material.background: Theme.brand
        Material.foreground: "white"
        Material.elevation: 4

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: page.showBack ? 0 : Theme.spacingLarge
            spacing: 0

            ToolButton {
                objectName: "backButton"
                visible: page.showBack
                Accessible.name: qsTr("Back")
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Icon {
                        anchors.centerIn: parent
                        name: "arrow_back"
                        color: "white"
                    }
                }
                onClicked: page.controller.goBack()
            }
            TextField {
                id: queryField
                objectName: "searchQueryField"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                focus: true
                selectByMouse: true
                placeholderText: qsTr("Search by name, RFID, QR, location...")
                placeholderTextColor: Theme.brandLight
                color: "white"
                font.pixelSize: Theme.fontTitle
                inputMethodHints: Qt.ImhNoPredictiveText
                background: Item {}
                text: page.controller.query
                onTextChanged: page.controller.query = text
                Keys.onDownPressed: resultList.forceActiveFocus()
                Component.onCompleted: forceActiveFocus()
            }
            Item {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                BusyIndicator {
                    objectName: "searchSpinner"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    padding: 0
                    visible: page.controller.searching
                    running: visible
                    Material.accent: "white"
                }
                ToolButton {
                    objectName: "clearQueryButton"
                    anchors.centerIn: parent
                    visible: !page.controller.searching && queryField.text.length > 0
                    Accessible.name: qsTr("Clear")
                    contentItem: Item {
                        implicitWidth: 24
                        implicitHeight: 24
                        Icon {
                            anchors.centerIn: parent
                            name: "clear"
                            color: "white"
                        }
                    }
                    onClicked: {
                        queryField.clear()
                        queryField.forceActiveFocus()
                    }
                }
            }
        }
    }

    EmptyState {
        objectName: "searchEmptyState"
        anchors.centerIn: parent
        visible: page.controller.emptyText.length > 0
        icon: queryField.text.length < 2 ? "search" : "search_off"
        text: page.controller.emptyText
    }

    ListView {
        id: resultList
        objectName: "searchResults"
        anchors.fill: parent
        visible: page.controller.emptyText.length === 0
        clip: true
        keyNavigationEnabled: true
        model: page.controller.results
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemDelegate {
            id: tile
            required property int index
            required property string name
            required property string place
            required property string status
            objectName: "searchResultTile"
            width: ListView.view ? ListView.view.width : 0
            height: 72
            highlighted: ListView.isCurrentItem && resultList.activeFocus
            onClicked: page.controller.openResult(index)
            Keys.onReturnPressed: page.controller.openResult(index)

            contentItem: RowLayout {
                spacing: Theme.spacingLarge
                Icon {
                    name: "inventory_2"
                    color: Theme.brand
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "resultName"
                        Layout.fillWidth: true
                        text: tile.name
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Theme.fontBody
                        font.weight: Font.Medium
                        color: Theme.textPrimary
                    }
                    Label {
                        objectName: "resultPlace"
                        Layout.fillWidth: true
                        text: tile.place
                        elide: Text.ElideRight
                        font.pixelSize: Theme.fontSmall
                        color: Theme.textSecondary
                    }
                }
                Label {
                    objectName: "resultStatus"
                    text: tile.status
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textSecondary
                }
            }
        }
    }
}
