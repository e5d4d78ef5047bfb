# The Kivo.School QML module, backed by the static kivo_presentation library.
# Its views live under qml/ and are served flat from qrc:/qt/qml/Kivo/School/.
# Add a screen's view here, one file per line.
set(_kivo_qml_files
  qml/CatalogLessonScreen.qml
  qml/CatalogUnits.qml
  qml/FailurePage.qml
  qml/KivoBrand.qml
  qml/KivoButton.qml
  qml/KivoTextField.qml
  qml/KivoSchoolApp.qml
  qml/KivoTitleBar.qml
  qml/KnowledgeScreen.qml
  qml/LightCell.qml
  qml/LoadingPage.qml
  qml/NightPanel.qml
  qml/Notice.qml
  qml/OtpCaptchaDialog.qml
  qml/PageWidth.qml
  qml/ProfileForm.qml
  qml/RestReminderDialog.qml
  qml/SectionCard.qml
  qml/SnackBar.qml
  qml/StudentDashboard.qml
  qml/StudentHome.qml
  qml/StudentPracticeHub.qml
  qml/StudyHeading.qml
  qml/StudyProgress.qml
  qml/WelcomeScreen.qml
)
foreach(_file IN LISTS _kivo_qml_files)
  get_filename_component(_name "${_file}" NAME)
  set_source_files_properties("${_file}" PROPERTIES QT_RESOURCE_ALIAS "${_name}")
endforeach()

# No plugin: the app and the tests link this library directly, and
# setUpKivoUi() pulls in the generated type registration, which registers the
# module when it is first imported.
qt_add_qml_module(kivo_presentation
  URI Kivo.School
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  NO_PLUGIN
  OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/qml/Kivo/School"
  QML_FILES ${_kivo_qml_files}
)
