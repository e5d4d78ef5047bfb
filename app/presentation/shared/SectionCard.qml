import QtQuick
import Kivo.School

// A rounded card with a thin border; its content sits inside `padding` and
// is clipped to the card. Children lay themselves out against their parent's
// width.
Rectangle {
    id: card

    property real padding: 20
    default property alias content: holder.data

    implicitHeight: holder.height + 2 * padding
    radius: KivoTheme.cardRadius
    color: KivoTheme.surface
    border.width: 1
    border.color: KivoTheme.line

    Behavior on color {
        ColorAnimation { duration: KivoTheme.animationMs }
    }

    Item {
        id: holder

        x: card.padding
        y: card.padding
        width: Math.max(0, card.width - 2 * card.padding)
        height: childrenRect.y + childrenRect.height
        clip: true
    }
}
