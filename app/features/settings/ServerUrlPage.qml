import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquin

// The asset server's address: logo, title, the address field, "Connect" and what kinds of server work.
AppPage {
    id: page

    required property ServerUrlScreen controller

    screen: controller

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, form.implicitHeight + 2 * Theme.spacingHuge)
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            anchors.centerIn: parent
            width: Math.min(flick.width - 2 * Theme.spacingHuge, Theme.contentMaxWidth)
            spacing: Theme.spacingLarge

            LogoImage {
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: AppIdentity.name
                font.pixelSize: Theme.fontHeadline
                font.bold: true
                color: Theme.textPrimary
            }
            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: Theme.spacingSmall
                text: qsTr("Enter the server URL to connect")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontBody
                color: Theme.textSecondary
            }
            LabeledTextField {
                objectName: "serverUrlField"
                label: qsTr("Server URL")
                placeholderText: "https://assets.example.com"
                text: page.controller.address
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                errorText: page.controller.errorText
                onTextChanged: page.controller.address = text
                onAccepted: page.controller.testConnection()
            }
            PrimaryButton {
                objectName: "connectButton"
                Layout.topMargin: Theme.spacingSmall
                text: qsTr("Connect")
                busy: page.controller.testing
                onClicked: page.controller.testConnection()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Supports cloud (HTTPS) and on-prem (HTTP) deployments")
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: Theme.fontSmall
                color: Theme.textSecondary
            }
        }
    }
}
