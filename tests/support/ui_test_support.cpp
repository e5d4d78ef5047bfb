#include "support/ui_test_support.h"

// Suites load views of every feature without always making the feature's
// state objects, so every module's type registration is linked here.
KIVO_LINK_QML_MODULE(Kivo_School_SignIn)
KIVO_LINK_QML_MODULE(Kivo_School_Home)
KIVO_LINK_QML_MODULE(Kivo_School_Catalog)
KIVO_LINK_QML_MODULE(Kivo_School_Knowledge)
KIVO_LINK_QML_MODULE(Kivo_School_Practice)
KIVO_LINK_QML_MODULE(Kivo_School_Root)
