import QtQuick
import Velquin

// A dialog whose content is a screen's page.
AppDialog {
    id: dialog

    property QtObject screen: null
    property url pageUrl

    contentItem: PageLoader {
        screen: dialog.screen
        source: dialog.pageUrl
    }
}
