#pragma once

// Where the app keeps its temporary files (decrypted lesson videos, video
// downloads in progress) and the clean-up of the ones a crash left behind.
// Every writer and the clean-up take the folder from here, so none of them
// can end up in the working directory.

#include <QString>

namespace kivo {

class Directories;

// "kivo-" + a new version-4 UUID + ".mp4": a decrypted lesson video.
QString newTemporaryVideoName();
// The QTemporaryFile template of a video download in progress.
inline constexpr char kVideoDownloadTemplate[] = "kivo-download-XXXXXX.mp4";

// Whether `name` is exactly one the app gives its temporary files: a lesson
// video, a download, or the CA bundle earlier versions wrote for the video
// player ("kivo-anchors-XXXXXX.pem").
bool isAppTemporaryFileName(const QString& name);

// The app's own temporary folder inside `applicationSupport`, used when the
// system's is missing or unusable; empty when `applicationSupport` is not an
// absolute path.
QString privateTemporaryFolder(const QString& applicationSupport);

// `system` when it is an absolute path to an existing folder this user can
// create files in; otherwise `privateFolder`, created if need be and made
// private to the user (0700). Empty, which every writer refuses, only when
// neither is an absolute path. Never a relative path.
QString chooseTemporaryFolder(const QString& system, const QString& privateFolder);

// Deletes the app's temporary files left in `folder` (an absolute path):
// regular files owned by this user whose names isAppTemporaryFileName
// accepts, directly in that folder; a link is never followed (one with such
// a name is left alone, as is a folder). Answers how many were deleted.
int removeLeftoverTemporaryFiles(const QString& folder);

// The clean-up at start: the temporary folder of `directories` and the app's
// own one that stands in for it when it is missing. Answers how many files
// were deleted.
int removeLeftoverTemporaryFiles(const Directories& directories);

}  // namespace kivo
