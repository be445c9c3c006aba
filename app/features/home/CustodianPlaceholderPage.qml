import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// A pure custodian's page until their workspace arrives: who is signed in and the way out.
AppPage {
    id: page

    required property CustodianPlaceholderScreen controller

    screen: controller

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(page.width - 2 * Theme.spacingHuge, Theme.contentMaxWidth)
        spacing: Theme.spacingLarge

        EmptyState {
            Layout.fillWidth: true
            icon: "person"
            title: page.controller.username
            text: qsTr("The custodian workspace is not available in this version yet.")
        }
        PrimaryButton {
            objectName: "logoutButton"
            Layout.fillWidth: true
            text: qsTr("Logout")
            busy: page.controller.signingOut
            onClicked: page.controller.logout()
        }
    }
}
