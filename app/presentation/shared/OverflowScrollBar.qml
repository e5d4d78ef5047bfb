import QtQuick
import QtQuick.Controls

// Gives `flickable` its vertical scroll bar once its content is taller than
// it. A screen that fits its window never needs one, and making the first
// scroll bar of a run costs a start several milliseconds; once made, the bar
// stays.
QtObject {
    id: overflow

    required property Flickable flickable

    // Not before the flickable is laid out: while it is built its height is
    // still 0, and any content would count as overflowing.
    readonly property bool overflows: flickable !== null && flickable.height > 0
                                      && flickable.contentHeight > flickable.height

    readonly property Component bar: Component {
        ScrollBar { }
    }

    function attach() {
        if (overflow.overflows && overflow.flickable.ScrollBar.vertical === null)
            overflow.flickable.ScrollBar.vertical = overflow.bar.createObject(overflow.flickable);
    }

    onOverflowsChanged: attach()
    Component.onCompleted: attach()
}
