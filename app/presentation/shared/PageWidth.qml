import QtQuick

// The page column: its content at the top, centred, as wide as the space
// allows up to `maximumWidth`, with 20 of padding left and right inside that.
// Children lay themselves out against `contentWidth` (their parent's width).
Item {
    id: root

    property real maximumWidth: 960
    readonly property real contentWidth: holder.width
    default property alias content: holder.data

    implicitHeight: holder.height

    Item {
        id: holder

        readonly property real columnWidth: Math.min(root.width, root.maximumWidth)

        x: (root.width - columnWidth) / 2 + 20
        width: Math.max(0, columnWidth - 40)
        height: childrenRect.y + childrenRect.height
    }
}
