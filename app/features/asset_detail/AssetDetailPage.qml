import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquin

// The full page of one asset: photo, status and location, identification with the tag actions,
// financial data with the net book value, the procurement ledger, the decoded EPC and the checklist.
AppPage {
    id: page

    required property AssetDetailScreen controller
    readonly property var shown: controller.display
    readonly property var nbv: controller.netBookValue
    readonly property var epc: controller.epc
    readonly property bool hasEpc: epc.hyphenated !== undefined

    screen: controller

    function toneColor(tone) {
        switch (tone) {
        case "blue": return Theme.link
        case "green": return Theme.success
        case "teal": return Theme.teal
        case "orange": return Theme.warning
        case "red": return Theme.error
        default: return Theme.textDisabled
        }
    }

    actions: [
        ToolButton {
            objectName: "locateButton"
            visible: page.controller.canLocate
            text: qsTr("Locate")
            Material.foreground: "white"
            font.capitalization: Font.MixedCase
            onClicked: page.controller.locate()
        },
        ToolButton {
            objectName: "refreshButton"
            Accessible.name: qsTr("Refresh")
            contentItem: Icon {
                name: "refresh"
                color: "white"
            }
            onClicked: page.controller.refresh()
        }
    ]

    Flickable {
        id: scroller
        objectName: "assetScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: ScrollBar {}
        // Pull-to-refresh: drag the top of the page down past the mark and let go.
        onDragEnded: if (contentY < -72) page.controller.refresh()

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            y: -height - Theme.spacing
            visible: scroller.contentY < -24
            text: scroller.contentY < -72 ? qsTr("Release to refresh") : qsTr("Pull to refresh")
            color: Theme.textSecondary
        }

        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            y: Theme.spacingLarge
            width: Math.min(scroller.width - 2 * Theme.spacingLarge, 720)
            spacing: Theme.spacing

            AssetPhotoCard {
                controller: page.controller
            }

            AssetCard {
                Label {
                    text: qsTr("Status")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSmall
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: Theme.spacing
                    Rectangle {
                        objectName: "statusBadge"
                        radius: height / 2
                        color: page.toneColor(page.controller.statusTone)
                        implicitWidth: statusBox.implicitWidth + Theme.spacing
                        implicitHeight: statusBox.implicitHeight
                        ComboBox {
                            id: statusBox
                            objectName: "statusBox"
                            anchors.centerIn: parent
                            flat: true
                            implicitContentWidthPolicy: ComboBox.WidestText
                            model: page.controller.statusOptions
                            currentIndex: page.controller.statusOptions.indexOf(page.controller.currentStatus)
                            displayText: page.controller.currentStatus
                            Material.foreground: "white"
                            font.weight: Font.Medium
                            delegate: MenuItem {
                                required property string modelData
                                required property int index
                                width: ListView.view ? ListView.view.width : implicitWidth
                                text: modelData
                                enabled: modelData !== page.controller.currentStatus
                                Material.foreground: Theme.textPrimary
                            }
                            onActivated: index => page.controller.changeStatus(page.controller.statusOptions[index])
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: page.shown.category
                        elide: Text.ElideRight
                        color: Theme.textSecondary
                    }
                }
                Label {
                    Layout.topMargin: Theme.spacingSmall
                    text: qsTr("Location")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.fontSmall
                }
                Label {
                    Layout.fillWidth: true
                    text: page.shown.location
                    wrapMode: Text.Wrap
                    color: Theme.textPrimary
                }
                Label {
                    objectName: "hyphenatedEpc"
                    visible: page.hasEpc
                    text: page.hasEpc ? page.epc.hyphenated : ""
                    font.family: "monospace"
                    font.pixelSize: Theme.fontSmall
                    color: Theme.textSecondary
                }
            }

            AssetCard {
                heading: qsTr("Identification")
                AssetInfoRow { label: qsTr("QR Code"); value: page.shown.qrCode }
                AssetInfoRow { label: qsTr("RFID Tag"); value: page.shown.rfidTag }
                AssetInfoRow { label: qsTr("Template"); value: page.shown.template }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.spacingSmall
                    visible: page.controller.hasTag
                    spacing: Theme.spacingSmall
                    PrimaryButton {
                        objectName: "retagButton"
                        Layout.preferredWidth: 1
                        text: qsTr("Retag Asset")
                        color: Theme.warning
                        onClicked: page.controller.assignTag()
                    }
                    Button {
                        objectName: "unassignButton"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: 48
                        text: qsTr("Unassign/Erase")
                        flat: true
                        font.capitalization: Font.MixedCase
                        font.weight: Font.Medium
                        Material.foreground: Theme.error
                        background: Rectangle {
                            radius: 4
                            color: "transparent"
                            border.color: Theme.error
                            border.width: 1
                        }
                        onClicked: page.controller.unassignTag()
                    }
                }
                PrimaryButton {
                    objectName: "assignButton"
                    Layout.topMargin: Theme.spacingSmall
                    visible: !page.controller.hasTag
                    text: qsTr("Assign RFID Tag")
                    color: Theme.warning
                    onClicked: page.controller.assignTag()
                }
            }

            AssetCard {
                heading: qsTr("Financial")
                AssetInfoRow { label: qsTr("Supplier"); value: page.shown.supplier }
                AssetInfoRow { label: qsTr("Invoice"); value: page.shown.invoice }
                AssetInfoRow { label: qsTr("Cost"); value: page.shown.cost }
                AssetInfoRow { label: qsTr("Date"); value: page.shown.date }
                AssetInfoRow { label: qsTr("Warranty"); value: page.shown.warranty }
                Rectangle {
                    objectName: "netBookValue"
                    visible: page.nbv.shown === true
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.spacingSmall
                    implicitHeight: nbvRow.implicitHeight + 2 * Theme.spacing
                    radius: Theme.radius
                    color: Theme.brandLight
                    RowLayout {
                        id: nbvRow
                        anchors.fill: parent
                        anchors.margins: Theme.spacing
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                text: qsTr("Net Book Value (NBV)")
                                font.weight: Font.Bold
                                color: Theme.brandDark
                            }
                            Label {
                                Layout.fillWidth: true
                                text: page.nbv.caption || ""
                                wrapMode: Text.Wrap
                                font.pixelSize: Theme.fontSmall
                                color: page.nbv.salvageExceedsCost ? Theme.warning : Theme.textSecondary
                            }
                        }
                        Label {
                            text: page.nbv.amount || ""
                            font.family: "monospace"
                            font.weight: Font.Bold
                            color: Theme.brandDark
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.spacingTiny
                    implicitHeight: 1
                    color: Theme.divider
                }
                RowLayout {
                    spacing: Theme.spacingSmall
                    Label {
                        text: qsTr("Class.")
                        color: Theme.textSecondary
                    }
                    StatusChip {
                        objectName: "capexChip"
                        text: page.shown.capexOpex
                        tint: page.shown.isOpex ? Theme.warning : Theme.accent
                    }
                }
            }

            AssetCard {
                heading: qsTr("Technical & Procurement Ledger")
                AssetInfoRow {
                    visible: page.shown.legacyTag.length > 0
                    ledger: true
                    label: qsTr("Legacy FAR RFID")
                    value: page.shown.legacyTag
                }
                Rectangle {
                    visible: page.shown.legacyTag.length > 0
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.divider
                }
                AssetInfoRow { ledger: true; label: qsTr("PO Number"); value: page.shown.poNumber }
                AssetInfoRow { ledger: true; label: qsTr("RR Number"); value: page.shown.rrNumber }
                AssetInfoRow { ledger: true; label: qsTr("HEOS Code"); value: page.shown.heosCode }
                AssetInfoRow { ledger: true; label: qsTr("CAR Number"); value: page.shown.carNumber }
                AssetInfoRow { ledger: true; label: qsTr("GL Account"); value: page.shown.glAccount }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.divider
                }
                AssetInfoRow { ledger: true; label: qsTr("Serial #"); value: page.shown.serial }
                AssetInfoRow { label: qsTr("Manufacturer"); value: page.shown.manufacturer }
                AssetInfoRow { label: qsTr("Model #"); value: page.shown.model }
                AssetInfoRow { label: qsTr("Department"); value: page.shown.department }
                Rectangle {
                    visible: page.shown.remarks.length > 0
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.divider
                }
                Rectangle {
                    objectName: "remarksBox"
                    visible: page.shown.remarks.length > 0
                    Layout.fillWidth: true
                    implicitHeight: remarksColumn.implicitHeight + 2 * Theme.spacing
                    radius: Theme.radius
                    color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.1)
                    border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.4)
                    ColumnLayout {
                        id: remarksColumn
                        anchors.fill: parent
                        anchors.margins: Theme.spacing
                        Label {
                            text: qsTr("Remarks / Encoding Notes")
                            font.pixelSize: Theme.fontSmall
                            font.weight: Font.Bold
                            color: Theme.darkOrange
                        }
                        Label {
                            Layout.fillWidth: true
                            text: page.shown.remarks
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.textPrimary
                        }
                    }
                }
            }

            AssetCard {
                objectName: "epcCard"
                visible: page.hasEpc
                heading: qsTr("EPC Decoded")
                AssetInfoRow { label: qsTr("Property"); value: page.epc.property || "" }
                AssetInfoRow { label: qsTr("Floor"); value: page.epc.floor || "" }
                AssetInfoRow { label: qsTr("Space"); value: page.epc.space || "" }
                AssetInfoRow { label: qsTr("Category"); value: page.epc.category || "" }
                AssetInfoRow { label: qsTr("Asset #"); value: page.epc.assetNumber || "" }
            }

            PmHistoryCard {
                entries: page.controller.pmHistory
            }

            Button {
                objectName: "checklistButton"
                visible: page.controller.checklistAvailable
                Layout.fillWidth: true
                implicitHeight: 48
                text: qsTr("Preventative Maintenance Checklist")
                flat: true
                font.capitalization: Font.MixedCase
                font.weight: Font.Medium
                Material.foreground: Theme.brand
                background: Rectangle {
                    radius: 4
                    color: "transparent"
                    border.color: Theme.brand
                    border.width: 1
                }
                onClicked: page.controller.openChecklist()
            }
        }
    }
}
