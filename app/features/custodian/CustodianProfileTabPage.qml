import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// Who is signed in and with which roles, the approvals for those who may approve, and the logout.
Item {
    id: page

    required property CustodianProfileTab controller

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingHuge
        clip: true

        ColumnLayout {
            id: column
            x: (parent.width - width) / 2
            y: Theme.spacingHuge
            width: Math.min(page.width - 2 * Theme.spacingLarge, Theme.contentMaxWidth)
            spacing: Theme.spacingLarge

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 96
                implicitHeight: 96
                radius: 48
                color: Theme.brandLight
                Icon {
                    anchors.centerIn: parent
                    name: "person"
                    size: 56
                    color: Theme.brand
                }
            }
            Label {
                objectName: "profileName"
                Layout.fillWidth: true
                text: page.controller.username
                horizontalAlignment: Text.AlignHCenter
                elide: Label.ElideRight
                font.pixelSize: Theme.fontHeadline
                font.weight: Font.Bold
                color: Theme.textPrimary
            }
            StatusChip {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Role: velquin_custodian")
                tint: Theme.brand
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.divider
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                ProfileRow {
                    objectName: "emailRow"
                    iconName: "mail"
                    title: qsTr("Corporate Email")
                    subtitle: page.controller.email
                }
                ProfileRow {
                    objectName: "rolesRow"
                    iconName: "shield"
                    title: qsTr("Roles Array")
                    subtitle: page.controller.rolesText
                }
                ProfileRow {
                    objectName: "approvalsRow"
                    visible: page.controller.mayApprove
                    iconName: "fact_check"
                    title: qsTr("Pending Approvals")
                    chevron: true
                    onClicked: page.controller.openApprovals()
                }
            }
            Button {
                id: logoutButton
                objectName: "logoutButton"
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacingLarge
                implicitHeight: 48
                flat: true
                enabled: !page.controller.signingOut
                Material.foreground: Theme.error
                background: Rectangle {
                    radius: Theme.radius
                    color: logoutButton.down ? Qt.rgba(Theme.error.r, Theme.error.g, Theme.error.b, 0.1)
                                             : "transparent"
                    border.color: Theme.error
                    border.width: 1
                }
                contentItem: RowLayout {
                    spacing: Theme.spacingSmall
                    Item { Layout.fillWidth: true }
                    BusyIndicator {
                        visible: page.controller.signingOut
                        running: visible
                        implicitWidth: 24
                        implicitHeight: 24
                        padding: 0
                        Material.accent: Theme.error
                    }
                    Icon {
                        visible: !page.controller.signingOut
                        name: "logout"
                        size: 20
                        color: Theme.error
                    }
                    Label {
                        text: qsTr("Log Out of V.E.L.Q.U.I.N.")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.fontBody
                        font.weight: Font.Medium
                        color: Theme.error
                    }
                    Item { Layout.fillWidth: true }
                }
                onClicked: page.controller.logout()
            }
        }
    }

    component ProfileRow: ItemDelegate {
        id: row
        property string iconName
        property string title
        property string subtitle
        property bool chevron: false
        Layout.fillWidth: true
        implicitHeight: subtitle.length > 0 ? 72 : 56
        hoverEnabled: chevron
        contentItem: RowLayout {
            spacing: Theme.spacingLarge
            Icon {
                name: row.iconName
                color: Theme.brand
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: row.title
                    font.pixelSize: Theme.fontBody + 1
                    color: Theme.textPrimary
                }
                Label {
                    Layout.fillWidth: true
                    visible: row.subtitle.length > 0
                    text: row.subtitle
                    elide: Label.ElideRight
                    color: Theme.textSecondary
                }
            }
            Icon {
                visible: row.chevron
                name: "chevron_right"
                color: Theme.textSecondary
            }
        }
    }
}
