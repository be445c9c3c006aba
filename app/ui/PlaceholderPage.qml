import QtQuick
import Velquin

// The page of a screen whose view is not built yet: its title and nothing else.
AppPage {
    required property ScreenController controller

    screen: controller
}
