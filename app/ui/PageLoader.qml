import QtQuick
import Velquin

// Creates a screen's page (a QML type named after the screen) with the controller as its required
// property `controller`. When `services` is set the controller is released once the page is gone.
// A focus scope, so that the stack giving the page focus hands it on to the field the page focused
// (a code field ready for a keyboard-wedge scanner) instead of taking it away.
FocusScope {
    id: loader

    property QtObject screen: null
    property url source
    property QmlUiServices services: null
    property Item page: null

    implicitWidth: page ? page.implicitWidth : 0
    implicitHeight: page ? page.implicitHeight : 0

    Component.onCompleted: {
        const component = Qt.createComponent(source)
        if (component.status !== Component.Ready) {
            console.error("Cannot load page", source, component.errorString())
            return
        }
        page = component.createObject(loader, { controller: screen })
        if (!page) {
            console.error("Cannot create page", source, component.errorString())
            return
        }
        page.anchors.fill = loader
        page.focus = true
    }
    Component.onDestruction: {
        if (services)
            services.releaseScreen(screen)
    }
}
