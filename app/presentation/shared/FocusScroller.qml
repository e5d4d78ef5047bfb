import QtQuick

// Keeps the item that keyboard focus moves to in view: when the window's
// focused item lies inside `flickable`, the flickable scrolls just enough to
// show it (with a margin).
QtObject {
    id: follower

    required property Flickable flickable
    property real margin: 24

    readonly property Item focused: flickable && flickable.Window.window
                                    ? flickable.Window.activeFocusItem : null

    onFocusedChanged: {
        const item = follower.focused;
        const view = follower.flickable;
        if (!item || !view || !view.visible)
            return;
        let ancestor = item.parent;
        while (ancestor && ancestor !== view.contentItem)
            ancestor = ancestor.parent;
        if (!ancestor)
            return;
        const top = item.mapToItem(view.contentItem, 0, 0).y;
        const bottom = top + item.height;
        const limit = Math.max(0, view.contentHeight - view.height);
        if (top - follower.margin < view.contentY)
            view.contentY = Math.max(0, top - follower.margin);
        else if (bottom + follower.margin > view.contentY + view.height)
            view.contentY = Math.min(limit, bottom + follower.margin - view.height);
    }
}
