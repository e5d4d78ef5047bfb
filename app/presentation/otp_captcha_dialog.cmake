target_sources(kivo_presentation PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/otp_captcha_dialog.h
  ${CMAKE_CURRENT_LIST_DIR}/otp_captcha_dialog.cpp)
