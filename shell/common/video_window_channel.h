#pragma once

namespace kivo::shell {

// The native channel through which the video page switches the main window
// into the compact video window and back.
inline constexpr const char* videoWindowChannelName = "kivo/video_window";

// Methods: "compact" and "restore". Anything else is not implemented.
inline constexpr const char* compactMethod = "compact";
inline constexpr const char* restoreMethod = "restore";

// The error reply of either method when the window could not be switched.
inline constexpr const char* videoWindowErrorCode = "video_window";
inline constexpr const char* videoWindowErrorMessage = "Could not resize the video window.";

}  // namespace kivo::shell
