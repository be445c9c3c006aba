pragma Singleton
import QtQuick
import QtQuick.Controls

// Colours, sizes and spacing shared by every view. Material's primary and accent come from here
// (set once in qtquickcontrols2.conf and on the root view).
QtObject {
    readonly property color brand: "#1A5276"
    readonly property color brandDark: "#123A54"
    readonly property color brandLight: "#D6E6F2"
    readonly property color accent: "#2E86C1"

    readonly property color success: "#2E7D32"
    readonly property color warning: "#F57C00"
    readonly property color darkOrange: "#E65100"
    readonly property color error: "#C62828"
    readonly property color info: "#323232"
    readonly property color link: "#1565C0"
    readonly property color teal: "#00897B"
    readonly property color amber: "#FFA000"
    readonly property color purple: "#6A1B9A"

    readonly property color textPrimary: "#212121"
    readonly property color textSecondary: "#616161"
    readonly property color textDisabled: "#9E9E9E"
    readonly property color divider: "#E0E0E0"
    readonly property color background: "#F4F6F8"
    readonly property color surface: "#FFFFFF"

    // The family the style's controls draw text in, for plain texts where a list builds many at once and
    // a Label's extra cost shows.
    readonly property string fontFamily: fontSource.font.family
    readonly property Control fontSource: Control {}

    readonly property int spacingTiny: 4
    readonly property int spacingSmall: 8
    readonly property int spacing: 12
    readonly property int spacingLarge: 16
    readonly property int spacingHuge: 24
    readonly property int radius: 8
    readonly property int contentMaxWidth: 560

    readonly property int fontSmall: 12
    readonly property int fontBody: 14
    readonly property int fontTitle: 18
    readonly property int fontHeadline: 24

    readonly property url logo: "qrc:/Velquin/icons/velquin-logo512.png"

    // The Material Design icon font, carried in the library's resources and loaded once here.
    readonly property FontLoader iconFontLoader: FontLoader {
        source: "qrc:/Velquin/fonts/MaterialIcons-Regular.ttf"
    }
    readonly property string iconFont: iconFontLoader.name

    // The colour of a message tone ("success", "warning", "caution", "error", "info").
    function toneColor(tone) {
        switch (tone) {
        case "success": return success
        case "warning": return warning
        case "caution": return darkOrange
        case "error": return error
        default: return info
        }
    }

    // The colour of a colour name controllers hand out ("blue", "orange", "amber", "green", "teal",
    // "red", "purple"); grey for any other.
    function colorNamed(name) {
        switch (name) {
        case "blue": return link
        case "orange": return warning
        case "amber": return amber
        case "green": return success
        case "teal": return teal
        case "red": return error
        case "purple": return purple
        default: return textSecondary
        }
    }
}
