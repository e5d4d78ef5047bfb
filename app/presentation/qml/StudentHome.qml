import QtQuick
import Kivo.School

// The student home's page frame: the page background and the title bar with
// the brand. Its tabs are built on this frame.
Item {
    Rectangle {
        anchors.fill: parent
        color: KivoTheme.background
    }

    KivoTitleBar {
        objectName: "studentTitleBar"
        anchors.left: parent.left
        anchors.right: parent.right
        titleItem: KivoBrand { anchors.verticalCenter: parent.verticalCenter }
    }
}
