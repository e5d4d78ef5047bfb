import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kivo.School
import Kivo.School.Home
import Kivo.School.Catalog

// The student home: four tabs in a navigation rail (from a window width of
// 1120 on) or a bottom bar, the title bar of the selected tab, and each tab's
// own scrolling list with pull-to-refresh.
Item {
    id: home

    required property StudentHomeState pageState
    readonly property bool wide: width >= 1120
    readonly property var destinations: [
        { label: "首页", symbol: KivoIcon.Home },
        { label: "课程", symbol: KivoIcon.Book },
        { label: "练习", symbol: KivoIcon.EditNote },
        { label: "我的", symbol: KivoIcon.Person }
    ]

    Material.theme: Material.Light
    Material.primary: KivoTheme.primary
    Material.accent: KivoTheme.primary
    Material.background: KivoTheme.background
    Material.foreground: KivoTheme.onSurface

    Rectangle {
        anchors.fill: parent
        color: KivoTheme.background
    }

    // Why study was refused. It stays over whatever page is shown until the
    // student closes it, so that a young reader has all the time needed.
    Popup {
        id: refusalNote

        objectName: "refusalNote"
        parent: Overlay.overlay
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape
        width: Math.min(parent.width - 32, 560)
        x: Math.round((parent.width - width) / 2)
        y: parent.height - height - (home.wide ? 24 : 96)
        padding: 20
        onClosed: home.pageState.dismissRefusal()

        background: Rectangle {
            radius: 20
            color: KivoTheme.surface
            border.width: 2
            border.color: KivoTheme.secondary
        }

        contentItem: Column {
            spacing: 14

            Row {
                width: parent.width
                spacing: 12

                KivoIcon {
                    width: 28
                    height: 28
                    symbol: KivoIcon.Sparkle
                    color: KivoTheme.secondary
                    Accessible.ignored: true
                }

                Text {
                    objectName: "refusalText"
                    width: parent.width - 40
                    anchors.verticalCenter: parent.verticalCenter
                    text: home.pageState.refusal
                    color: KivoTheme.onSurface
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 28
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }

            KivoButton {
                id: refusalClose

                objectName: "refusalClose"
                anchors.right: parent.right
                kind: "outlined"
                text: "知道了"
                onClicked: home.pageState.dismissRefusal()
            }
        }

        onOpened: refusalClose.forceActiveFocus(Qt.TabFocusReason)

        Connections {
            target: home.pageState

            function onRefusalChanged() {
                if (home.pageState.refusal !== "")
                    refusalNote.open()
                else
                    refusalNote.close()
            }
        }
    }

    // --- Navigation rail (wide windows) ---
    Rectangle {
        id: rail

        objectName: "navigationRail"
        visible: home.wide
        width: 205
        height: parent.height
        color: KivoTheme.surface

        Column {
            x: 12
            y: 76
            width: parent.width - 24
            spacing: 4

            Repeater {
                model: home.destinations

                delegate: Rectangle {
                    id: railItem

                    required property var modelData
                    required property int index
                    readonly property bool selected: home.pageState.tab === index

                    objectName: "railItem" + index
                    width: rail.width - 24
                    height: 56
                    radius: 28
                    color: selected ? KivoTheme.secondaryContainer
                                    : railArea.containsMouse ? Qt.rgba(0.09, 0.16, 0.25, 0.06) : "transparent"
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.label
                    Accessible.selected: selected
                    Accessible.focusable: true
                    Accessible.onPressAction: home.pageState.tab = index
                    activeFocusOnTab: true
                    Keys.onReturnPressed: home.pageState.tab = index
                    Keys.onEnterPressed: home.pageState.tab = index
                    Keys.onSpacePressed: home.pageState.tab = index

                    FocusRing {
                        shown: railItem.activeFocus
                        ringRadius: railItem.radius
                    }

                    Row {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12

                        KivoIcon {
                            width: 24
                            height: 24
                            symbol: railItem.modelData.symbol
                            color: railItem.selected ? KivoTheme.secondary : KivoTheme.secondaryText
                        }

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: railItem.modelData.label
                            color: railItem.selected ? KivoTheme.onSurface : KivoTheme.secondaryText
                            font.family: KivoTheme.fontFamily
                            font.pixelSize: 15
                            font.weight: railItem.selected ? Font.Bold : Font.Medium
                            // The tab itself carries the label as its name.
                            Accessible.ignored: true
                        }
                    }

                    MouseArea {
                        id: railArea

                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: home.pageState.tab = railItem.index
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "railDivider"
        visible: home.wide
        x: rail.width
        width: 1
        height: parent.height
        color: KivoTheme.line
    }

    // --- Title bar and the selected tab ---
    Item {
        id: main

        x: home.wide ? rail.width + 1 : 0
        width: home.width - x
        height: home.height - (home.wide ? 0 : bottomBar.height)

        KivoTitleBar {
            id: titleBar

            objectName: "studentTitleBar"
            anchors.left: parent.left
            anchors.right: parent.right
            titleItem: Item {
                anchors.fill: parent

                KivoBrand {
                    visible: home.pageState.tab === 0
                    anchors.verticalCenter: parent.verticalCenter
                }

                Text {
                    objectName: "tabTitle"
                    visible: home.pageState.tab !== 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    text: ["", "教材目录", "练习", "我的"][home.pageState.tab]
                    color: KivoTheme.onSurface
                    font.family: KivoTheme.fontFamily
                    font.pixelSize: 22
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }
            actions: [
                KivoButton {
                    objectName: "pointsButton"
                    visible: home.pageState.tab === 0 || home.pageState.tab === 3
                    kind: "text"
                    text: home.pageState.pointsText
                    leftPadding: 40
                    onClicked: home.pageState.tab = 3

                    KivoIcon {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 20
                        symbol: KivoIcon.Sparkle
                        color: KivoTheme.secondary
                    }
                },
                ToolButton {
                    objectName: "refreshButton"
                    visible: home.pageState.tab === 1
                    width: 48
                    height: 48
                    Accessible.name: "刷新教材目录"
                    ToolTip.visible: hovered
                    ToolTip.text: "刷新教材目录"
                    focusPolicy: Qt.StrongFocus
                    onClicked: home.pageState.startRefresh()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()

                    FocusRing {
                        shown: parent.visualFocus
                        ringRadius: 24
                    }

                    contentItem: KivoIcon {
                        symbol: KivoIcon.Refresh
                        color: KivoTheme.onSurface
                    }
                }
            ]
        }

        Item {
            id: tabs

            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            // Each tab builds its own list when selected, so it shows from the top.
            Loader {
                objectName: "homeTab"
                anchors.fill: parent
                active: home.pageState.tab === 0
                sourceComponent: TabList {
                    Column {
                        width: parent.width
                        spacing: 16

                        Text {
                            text: "每一微光，都算数。"
                            color: KivoTheme.secondaryText
                            font.family: KivoTheme.fontFamily
                            font.pixelSize: 16
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }

                        ProgressBar {
                            objectName: "overviewProgress"
                            visible: home.pageState.overviewStatus === "loading"
                            width: parent.width
                            indeterminate: true
                            Accessible.name: "正在加载学习概况"
                        }

                        Notice {
                            objectName: "overviewNotice"
                            visible: home.pageState.overviewStatus === "failure"
                            width: parent.width
                            offline: true
                            message: home.pageState.overviewError
                            retryAction: function() { home.pageState.startRefresh() }
                        }

                        // The stored copy is shown because the service could not be
                        // reached: say so, and how old it is.
                        Rectangle {
                            objectName: "offlineNote"
                            visible: home.pageState.offlineNote !== ""
                            width: parent.width
                            height: offlineRow.implicitHeight + 20
                            radius: 14
                            color: KivoTheme.secondaryContainer

                            Row {
                                id: offlineRow

                                x: 14
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 28
                                spacing: 10

                                KivoIcon {
                                    width: 20
                                    height: 20
                                    anchors.verticalCenter: parent.verticalCenter
                                    symbol: KivoIcon.CloudOff
                                    color: KivoTheme.secondary
                                    Accessible.ignored: true
                                }

                                Text {
                                    objectName: "offlineNoteText"
                                    width: parent.width - 30
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: home.pageState.offlineNote
                                    color: KivoTheme.onSurface
                                    font.family: KivoTheme.fontFamily
                                    font.pixelSize: 14
                                    wrapMode: Text.Wrap
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                        }

                        StudentDashboard {
                            objectName: "dashboard"
                            visible: home.pageState.overviewStatus === "dashboard"
                            width: parent.width
                            figures: home.pageState.dashboard
                            onOpenTask: (index) => home.pageState.startOpenFocusTask(index)
                            onResume: home.pageState.startResumeLesson()
                            onShowCourses: home.pageState.tab = 1
                            onShowPractice: home.pageState.tab = 2
                        }
                    }
                }
            }

            Loader {
                objectName: "coursesTab"
                anchors.fill: parent
                active: home.pageState.tab === 1
                sourceComponent: TabList {
                    Column {
                        width: parent.width
                        spacing: 16

                        SectionCard {
                            objectName: "courseFilters"
                            width: parent.width
                            color: KivoTheme.surface

                            Flow {
                                width: parent.width
                                spacing: 16

                                CourseFilter {
                                    objectName: "gradeFilter"
                                    caption: "年级"
                                    entries: ["一年级", "二年级", "三年级"]
                                    current: home.pageState.grade - 1
                                    onChosen: (index) => home.pageState.grade = index + 1
                                }

                                CourseFilter {
                                    objectName: "termFilter"
                                    caption: "学期"
                                    entries: ["上册", "下册"]
                                    current: home.pageState.term - 1
                                    onChosen: (index) => home.pageState.term = index + 1
                                }

                                CourseFilter {
                                    objectName: "subjectFilter"
                                    caption: "学科"
                                    entries: ["数学", "语文"]
                                    current: home.pageState.subjectIndex
                                    onChosen: (index) => home.pageState.subjectIndex = index
                                }

                                Rectangle {
                                    objectName: "editionChip"
                                    y: 20
                                    width: editionText.implicitWidth + 32
                                    height: 32
                                    radius: 8
                                    color: "transparent"
                                    border.width: 1
                                    border.color: KivoTheme.line

                                    Text {
                                        id: editionText

                                        anchors.centerIn: parent
                                        text: "人教版"
                                        color: KivoTheme.secondaryText
                                        font.family: KivoTheme.fontFamily
                                        font.pixelSize: 14
                                        font.weight: Font.Medium
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                    }
                                }
                            }
                        }

                        ProgressBar {
                            objectName: "catalogProgress"
                            visible: home.pageState.catalogStatus === "loading"
                            width: parent.width
                            indeterminate: true
                            Accessible.name: "正在加载教材目录"
                        }

                        Notice {
                            objectName: "catalogNotice"
                            visible: home.pageState.catalogStatus === "failure"
                            width: parent.width
                            offline: true
                            message: home.pageState.catalogError
                            retryAction: function() { home.pageState.startRefresh() }
                        }

                        Notice {
                            objectName: "catalogEmpty"
                            visible: home.pageState.catalogStatus === "empty"
                            width: parent.width
                            message: "本册教材目录正在准备中。"
                        }

                        Loader {
                            objectName: "catalogUnitsLoader"
                            width: parent.width
                            active: home.pageState.catalogUnits !== null
                            sourceComponent: CatalogUnits {
                                unitsState: home.pageState.catalogUnits
                            }
                        }
                    }
                }
            }

            Loader {
                objectName: "practiceTab"
                anchors.fill: parent
                active: home.pageState.tab === 2
                sourceComponent: TabList {
                    Loader {
                        width: parent.width
                        active: home.pageState.practiceHub !== null
                        sourceComponent: StudentPracticeHub {
                            hubState: home.pageState.practiceHub
                        }
                    }
                }
            }

            Loader {
                objectName: "profileTab"
                anchors.fill: parent
                active: home.pageState.tab === 3
                sourceComponent: TabList {
                    Column {
                        width: parent.width
                        spacing: 16

                        NightPanel {
                            objectName: "profilePanel"
                            width: parent.width
                            title: home.pageState.profileTitle
                            subtitle: home.pageState.profileSubtitle
                        }

                        SectionCard {
                            width: parent.width
                            color: KivoTheme.surface

                            Column {
                                width: parent.width
                                spacing: 10

                                StudyHeading {
                                    objectName: "pointsHeading"
                                    width: parent.width
                                    title: "我的曜禾"
                                    trailing: home.pageState.pointsText
                                }

                                Text {
                                    width: parent.width
                                    text: "完成预习和知识点自评时积累曜禾值。"
                                    color: KivoTheme.secondaryText
                                    font.family: KivoTheme.fontFamily
                                    font.pixelSize: 15
                                    wrapMode: Text.Wrap
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                        }

                        SectionCard {
                            width: parent.width
                            color: KivoTheme.surface

                            Flow {
                                width: parent.width
                                spacing: 12

                                KivoButton {
                                    objectName: "editProfileButton"
                                    text: "编辑学习档案"
                                    onClicked: home.pageState.startEditProfile()
                                }

                                KivoButton {
                                    objectName: "signOutButton"
                                    kind: "outlined"
                                    text: "退出登录"
                                    enabled: !home.pageState.signingOut
                                    onClicked: home.pageState.startSignOut()
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // --- Bottom navigation bar (narrow windows) ---
    Rectangle {
        id: bottomBar

        objectName: "bottomBar"
        visible: !home.wide
        anchors.bottom: parent.bottom
        width: parent.width
        height: 80
        color: KivoTheme.surface

        Rectangle {
            width: parent.width
            height: 1
            color: KivoTheme.line
        }

        Row {
            anchors.fill: parent

            Repeater {
                model: home.destinations

                delegate: Item {
                    id: barItem

                    required property var modelData
                    required property int index
                    readonly property bool selected: home.pageState.tab === index

                    objectName: "barItem" + index
                    width: bottomBar.width / 4
                    height: bottomBar.height
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.label
                    Accessible.selected: selected
                    Accessible.focusable: true
                    Accessible.onPressAction: home.pageState.tab = index
                    activeFocusOnTab: true
                    Keys.onReturnPressed: home.pageState.tab = index
                    Keys.onEnterPressed: home.pageState.tab = index
                    Keys.onSpacePressed: home.pageState.tab = index

                    FocusRing {
                        shown: barItem.activeFocus
                        ringRadius: 16
                    }

                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 12
                        width: 64
                        height: 32
                        radius: 16
                        color: barItem.selected ? KivoTheme.secondaryContainer : "transparent"

                        KivoIcon {
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            symbol: barItem.modelData.symbol
                            color: barItem.selected ? KivoTheme.secondary : KivoTheme.secondaryText
                        }
                    }

                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 50
                        text: barItem.modelData.label
                        color: barItem.selected ? KivoTheme.onSurface : KivoTheme.secondaryText
                        font.family: KivoTheme.fontFamily
                        font.pixelSize: 12
                        font.weight: barItem.selected ? Font.Bold : Font.Medium
                        // The tab itself carries the label as its name.
                        Accessible.ignored: true
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: home.pageState.tab = barItem.index
                    }
                }
            }
        }
    }

    // A filter of the courses tab: a small caption over a drop-down.
    component CourseFilter: Column {
        id: filter

        property string caption
        property var entries: []
        property int current: 0

        signal chosen(int index)

        spacing: 4

        Text {
            text: filter.caption
            color: KivoTheme.secondaryText
            font.family: KivoTheme.fontFamily
            font.pixelSize: 12
            Accessible.ignored: true
        }

        KivoComboBox {
            width: 140
            model: filter.entries
            currentIndex: filter.current
            font.family: KivoTheme.fontFamily
            Accessible.name: filter.caption
            onActivated: (index) => filter.chosen(index)
        }
    }

    // A tab's list: always scrollable, pulled down to refresh, its content in
    // a page column of at most 1280.
    component TabList: Flickable {
        id: list

        default property alias content: column.content
        property bool armed: false

        contentWidth: width
        contentHeight: Math.max(height + 1, column.implicitHeight + 40)
        boundsBehavior: Flickable.DragOverBounds
        clip: true
        ScrollBar.vertical: ScrollBar { }

        FocusScroller {
            flickable: list
        }

        onContentYChanged: {
            if (dragging && contentY < -72)
                armed = true
        }
        onDraggingChanged: {
            if (!dragging && armed) {
                armed = false
                home.pageState.startPullRefresh()
            }
        }

        PageWidth {
            id: column

            y: 16
            width: list.width
            maximumWidth: 1280
        }

        BusyIndicator {
            objectName: "pullIndicator"
            parent: list
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 40
            height: 40
            running: visible
            visible: home.pageState.pullRefreshing || list.armed
            Accessible.role: Accessible.ProgressBar
            Accessible.name: "正在刷新"
        }
    }
}
