import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquin

// The one place that turns the UI services' requests into pages, sheets, dialogs and the snack bar.
// The app window fills itself with it and hands it the services.
Item {
    id: root

    required property QmlUiServices services

    Material.theme: Material.Light
    Material.primary: Theme.brand
    Material.accent: Theme.accent

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
    }

    Component {
        id: pageFrame
        PageLoader {
            services: root.services
        }
    }

    Connections {
        target: root.services

        function onPagePushed(screen, page, animated) {
            const operation = animated && stack.depth > 0 ? StackView.PushTransition : StackView.Immediate
            stack.push(pageFrame, { screen: screen, source: page }, operation)
        }
        function onPagesPopped(depth) {
            if (depth <= 0)
                stack.clear()
            else
                stack.pop(stack.get(depth - 1))
        }
        function onPagesReplaced(screen, page) {
            stack.replace(null, pageFrame, { screen: screen, source: page })
        }
    }

    // Escape and the system back key; open popups handle them themselves.
    Shortcut {
        sequences: ["Esc", "Back", "Alt+Left"]
        enabled: root.services.overlays.count === 0
        onActivated: root.services.back()
    }

    // Quits from any window of the app, also over a dialog.
    Shortcut {
        objectName: "quitShortcut"
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: Qt.quit()
    }

    Component {
        id: sheetComponent
        SheetHost {}
    }
    Component {
        id: screenDialogComponent
        ScreenDialog {}
    }
    Component {
        id: confirmComponent
        ConfirmDialog {}
    }
    Component {
        id: chooseComponent
        ChoiceDialog {}
    }
    Component {
        id: promptComponent
        PromptDialog {}
    }
    Component {
        id: alertComponent
        AlertDialog {}
    }

    // One popup per open sheet or dialog, created when it is requested and destroyed once it has
    // closed and the services have dropped its row.
    Repeater {
        model: root.services.overlays

        delegate: Item {
            id: entry

            required property int overlayId
            required property string kind
            required property var args
            required property QtObject screen
            required property url pageUrl
            required property bool open
            property var popup: null

            function component() {
                switch (kind) {
                case "sheet": return sheetComponent
                case "dialog": return screenDialogComponent
                case "confirm": return confirmComponent
                case "choose": return chooseComponent
                case "prompt": return promptComponent
                default: return alertComponent
                }
            }

            Component.onCompleted: {
                const properties = { args: args }
                if (screen) {
                    properties.screen = screen
                    properties.pageUrl = pageUrl
                }
                popup = component().createObject(root, properties)
                if (open)
                    popup.open()
                else
                    root.services.overlayClosed(overlayId)
            }
            onOpenChanged: if (!open && popup) popup.close()
            // Goes with the delegate, so a popup torn down later reports nothing.
            Connections {
                target: entry.popup
                function onAnswered(value) { root.services.answer(entry.overlayId, value) }
                function onClosed() { root.services.overlayClosed(entry.overlayId) }
            }
            Component.onDestruction: if (popup) popup.destroy()
        }
    }

    SnackBar {
        message: root.services.message
        page: stack.currentItem ? stack.currentItem.page : null
    }

    Component.onCompleted: services.attachView()
    Component.onDestruction: services.detachView()
}
