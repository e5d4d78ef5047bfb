#pragma once

namespace kivo::shell {

// The native channel through which the video page switches the main window
// into the compact video window and back.
inline constexpr const char* videoWindowChannelName = "kivo/video_window";

}  // namespace kivo::shell
