import QtQuick
import Kivo.School
import Kivo.School.Root

// The root view's failure: the brand in the title bar and a notice with retry.
Item {
    id: page

    property SchoolHomeState home

    Rectangle {
        anchors.fill: parent
        color: KivoTheme.background
    }

    KivoTitleBar {
        id: titleBar

        anchors.left: parent.left
        anchors.right: parent.right
        titleItem: KivoBrand { anchors.verticalCenter: parent.verticalCenter }
    }

    PageWidth {
        anchors.top: titleBar.bottom
        anchors.topMargin: 16
        width: parent.width
        maximumWidth: 960

        Notice {
            objectName: "failureNotice"
            width: parent.width
            offline: true
            message: page.home ? page.home.failureText : ""
            retryAction: function () { page.home.retry(); }
        }
    }
}
