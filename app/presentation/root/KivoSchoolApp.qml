import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kivo.School
import Kivo.School.Root

// The application's content: the theme, the root view's host and, over it,
// the pages and dialogs the navigator opens.
Item {
    id: app

    Material.theme: Material.Light
    Material.primary: KivoTheme.primary
    Material.accent: KivoTheme.primary
    Material.background: KivoTheme.background
    Material.foreground: KivoTheme.onSurface

    Item {
        id: pages
        objectName: "pagesHost"
        anchors.fill: parent

        Item {
            id: home
            objectName: "homeHost"
            anchors.fill: parent
        }
    }
}
