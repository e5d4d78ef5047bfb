# The Debian package of the program (component kivo_school only; the local
# school service's component is left out). Built by scripts/package from a
# release configuration.
set(KIVO_PACKAGE_MAINTAINER "曜禾学堂 <support@yaohe.cn>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kivo-school")
set(CPACK_PACKAGE_VENDOR "曜禾学堂")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "曜禾学堂 - learn along with the school textbooks")
set(CPACK_PACKAGE_DESCRIPTION
    "Maths and Chinese for primary-school grades 1 to 3, lesson by lesson:\n"
    "preview videos, knowledge cards read aloud and practice rounds, with the\n"
    "screen-time rules of the school. Needs an account at a school running the\n"
    "曜禾学堂 service.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kivo_school)
set(CPACK_DEBIAN_KIVO_SCHOOL_PACKAGE_NAME "kivo-school")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KIVO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")

# Shared libraries come from dpkg-shlibdeps; the engine library is the
# package's own. What is loaded at run time rather than linked is named by
# hand: the QML modules the screens import and OpenSSL, which Qt's TLS
# back-end opens at run time (Depends), and the Chinese fonts,
# the keyring the sign-in is kept in, the speech and media back-ends and
# Qt's own translations (Recommends). The X11 platform plug-in comes with
# libqt6gui6.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtmultimedia, libssl3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-cjk, gnome-keyring, qt6-speech-speechd-plugin, gstreamer1.0-plugins-good, gstreamer1.0-libav, qt6-translations-l10n")

include(CPack)
