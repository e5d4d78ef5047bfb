/*
 * Marks engine symbols for export inside the library, for import elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(KIVO_ENGINE_LIBRARY)
#define KIVO_ENGINE_EXPORT Q_DECL_EXPORT
#else
#define KIVO_ENGINE_EXPORT Q_DECL_IMPORT
#endif
