import QtQuick
import Kivo.School

// A progress bar 8 high; `fraction` is clamped to 0–1.
Rectangle {
    id: bar

    property real fraction: 0
    property color barColor: KivoTheme.primary
    readonly property real shownFraction: isNaN(fraction) ? 0 : Math.max(0, Math.min(1, fraction))
    // What the bar measures, for screen readers; the percentage is its description.
    property string label: "进度"

    implicitHeight: 8
    radius: 10
    color: KivoTheme.line
    Accessible.role: Accessible.ProgressBar
    Accessible.name: label
    Accessible.description: Math.round(shownFraction * 100) + "%"

    Rectangle {
        objectName: "progressFill"
        width: bar.width * bar.shownFraction
        height: bar.height
        radius: bar.radius
        color: bar.barColor
        visible: width > 0
    }
}
