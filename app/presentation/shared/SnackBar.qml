import QtQuick
import Kivo.School

// The floating snack bar of a window; shown through showSchoolError.
Item {
    id: host

    function show(message) {
        label.text = message;
        bar.shown = true;
        hideTimer.restart();
    }

    anchors.fill: parent
    z: 100000

    Rectangle {
        id: bar

        property bool shown: false

        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        width: Math.min(parent.width - 30, 600)
        height: Math.max(48, label.implicitHeight + 28)
        radius: 4
        color: "#2f3036"
        opacity: shown ? 1 : 0
        visible: opacity > 0

        Behavior on opacity {
            NumberAnimation { duration: 150 }
        }

        Text {
            id: label

            objectName: "snackBarText"
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            color: "#f1f0f7"
            font.family: KivoTheme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    Timer {
        id: hideTimer

        interval: 4000
        onTriggered: bar.shown = false
    }
}
