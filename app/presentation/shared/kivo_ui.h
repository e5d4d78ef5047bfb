#pragma once

// The pieces every screen uses: the link of a feature's QML module, starting
// detached work (async/run_detached.h), view addresses and the one-time set-up of the Kivo.School
// QML module. The look, the notices and the painted views have their own
// units, included here for the screens that use them all.

#include "async/run_detached.h"
#include "presentation/shared/kivo_icons.h"
#include "presentation/shared/kivo_notices.h"
#include "presentation/shared/kivo_theme.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <QUrl>

// Keeps the generated type registration of a feature's static QML module in
// the link, so the module registers itself when first imported. Used at file
// scope in each unit that defines a QML type of the module, e.g.
//   KIVO_LINK_QML_MODULE(Kivo_School_Home)
#define KIVO_LINK_QML_MODULE(name)                                            \
  void qml_register_types_##name();                                           \
  namespace {                                                                 \
  [[gnu::used]] const auto kivoQmlModule_##name = &qml_register_types_##name; \
  }

class QQmlEngine;

namespace kivo {

// The address of view `file` ("StudentHome.qml") of the QML module `uri`
// ("Kivo.School.Home"), where qt_add_qml_module serves it.
QUrl kivoViewUrl(QStringView uri, QStringView file);

// Prepares `engine` for the Kivo.School module: the first call also links the
// module's types, selects the Material style and installs the font fallbacks.
// Call it before loading any QML into the engine.
void setUpKivoUi(QQmlEngine& engine);

}  // namespace kivo
