import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// Sign in: logo, title, e-mail and password, "Sign In" and the way back to the server setup.
AppPage {
    id: page

    required property LoginScreen controller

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
                Layout.bottomMargin: Theme.spacingSmall
                text: AppIdentity.name
                font.pixelSize: Theme.fontHeadline
                font.bold: true
                color: Theme.textPrimary
            }
            LabeledTextField {
                id: emailField
                objectName: "emailField"
                label: qsTr("Email")
                text: page.controller.identifier
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                onTextChanged: page.controller.identifier = text
                onAccepted: passwordField.field.forceActiveFocus()
            }
            LabeledTextField {
                id: passwordField
                objectName: "passwordField"
                label: qsTr("Password")
                text: page.controller.password
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                errorText: page.controller.errorText
                onTextChanged: page.controller.password = text
                onAccepted: page.controller.signIn()
            }
            PrimaryButton {
                objectName: "signInButton"
                Layout.topMargin: Theme.spacingSmall
                text: qsTr("Sign In")
                busy: page.controller.loading
                onClicked: page.controller.signIn()
            }
            Button {
                objectName: "changeServerButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Change Server")
                flat: true
                enabled: !page.controller.loading
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.brand
                onClicked: page.controller.changeServer()
            }
        }
    }
}
