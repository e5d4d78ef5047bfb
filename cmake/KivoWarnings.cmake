# Warning and Qt hygiene flags shared by every target of the project.
function(kivo_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(KIVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Extra defaults for code that uses Qt.
function(kivo_qt_defaults target)
  kivo_target_defaults(${target})
  target_compile_definitions(${target} PRIVATE
    QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()
