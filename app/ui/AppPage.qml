import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// A screen's page: a brand-coloured title bar with an optional back arrow and action buttons.
// Give it the controller as `screen` to show its title and go back through it.
Page {
    id: page

    property ScreenController screen: null
    property bool showBack: screen ? screen.canGoBack : false
    property bool showHeader: true
    // Buttons shown at the right of the title bar (ToolButtons look right there).
    property alias actions: actionRow.data

    title: screen ? screen.title : ""
    background: Rectangle {
        color: Theme.background
    }

    header: ToolBar {
        visible: page.showHeader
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
                onClicked: if (page.screen) page.screen.goBack()
            }
            Label {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: page.title
                elide: Label.ElideRight
                font.pixelSize: Theme.fontTitle
                font.weight: Font.Medium
                color: "white"
                verticalAlignment: Qt.AlignVCenter
            }
            RowLayout {
                id: actionRow
                spacing: 0
            }
        }
    }
}
