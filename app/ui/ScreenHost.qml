import QtQuick
import Velquin

// Shows an embedded screen's page (a tab) and builds a fresh page whenever the view changes.
// `view` is {screen, page}: one value, so the controller and its page type never disagree. The
// screen's owner keeps the controller and frees it after this has let go of the old page.
Item {
    id: host

    property var view: null
    property Item page: null

    function rebuild() {
        if (page) {
            page.visible = false
            page.destroy()
            page = null
        }
        if (!view || !view.screen)
            return
        const component = Qt.createComponent(view.page)
        if (component.status !== Component.Ready) {
            console.error("Cannot load page", view.page, component.errorString())
            return
        }
        page = component.createObject(host, { controller: view.screen })
        if (page)
            page.anchors.fill = host
        else
            console.error("Cannot create page", view.page, component.errorString())
    }

    onViewChanged: rebuild()
}
