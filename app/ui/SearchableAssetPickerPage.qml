import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The asset picker's sheet: a search field with focus and the matching assets; a tap chooses one.
FocusScope {
    id: page

    required property SearchableAssetPicker controller

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TextField {
            id: searchField
            objectName: "assetSearchField"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacingLarge
            Layout.rightMargin: Theme.spacingLarge
            focus: true
            selectByMouse: true
            placeholderText: qsTr("Search by name, location, or RFID...")
            leftPadding: 40
            rightPadding: clearButton.visible ? 48 : 12
            inputMethodHints: Qt.ImhNoPredictiveText
            Material.accent: Theme.brand
            text: page.controller.query
            onTextChanged: page.controller.query = text
            Keys.onDownPressed: assetList.forceActiveFocus()

            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                color: Theme.textSecondary
            }
            ToolButton {
                id: clearButton
                objectName: "clearSearchButton"
                visible: searchField.text.length > 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: qsTr("Clear")
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Icon {
                        anchors.centerIn: parent
                        name: "clear"
                        color: Theme.textSecondary
                    }
                }
                onClicked: {
                    searchField.clear()
                    searchField.forceActiveFocus()
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "pickerLoading"
                anchors.centerIn: parent
                visible: page.controller.loading
                running: page.controller.loading
            }
            EmptyState {
                objectName: "noMatchingAssets"
                anchors.centerIn: parent
                visible: !page.controller.loading && assetList.count === 0
                icon: "search_off"
                title: qsTr("No matching assets")
            }
            ListView {
                id: assetList
                objectName: "assetList"
                anchors.fill: parent
                anchors.topMargin: Theme.spacingSmall
                visible: !page.controller.loading
                clip: true
                keyNavigationEnabled: true
                model: page.controller.assets
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    id: tile
                    required property int index
                    required property string name
                    required property string subtitle
                    objectName: "assetTile"
                    width: ListView.view ? ListView.view.width : 0
                    height: 72
                    highlighted: ListView.isCurrentItem && assetList.activeFocus
                    onClicked: page.controller.choose(index)
                    Keys.onReturnPressed: page.controller.choose(index)

                    contentItem: RowLayout {
                        spacing: Theme.spacingLarge
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: tile.name
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: Theme.fontBody
                                font.weight: Font.Medium
                                color: Theme.textPrimary
                            }
                            Label {
                                Layout.fillWidth: true
                                text: tile.subtitle
                                elide: Text.ElideRight
                                font.pixelSize: Theme.fontSmall
                                color: Theme.textSecondary
                            }
                        }
                        Icon {
                            name: "chevron_right"
                            color: Theme.textSecondary
                        }
                    }
                }
            }
        }
    }
}
