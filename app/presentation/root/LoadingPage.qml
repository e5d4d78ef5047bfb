import QtQuick
import QtQuick.Controls
import Kivo.School
import Kivo.School.Root

// Nothing but a spinner in the centre, no title bar.
Item {
    Rectangle {
        anchors.fill: parent
        color: KivoTheme.background
    }

    BusyIndicator {
        objectName: "spinner"
        anchors.centerIn: parent
        running: true
        Accessible.role: Accessible.ProgressBar
        Accessible.name: "正在加载"
    }
}
