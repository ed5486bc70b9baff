#pragma once

#include <string>

#include "common/ScriptedHttpServer.h"
#include "download/BackgroundDownloader.h"

namespace downloadtest
{
/// `size` bytes of a fixed pseudo-random pattern.
std::string Pattern(size_t size, unsigned seed = 1);
/// Lower-case MD5 of a text (Poco's portable engine, independent of the code under test).
std::string Md5Of(const std::string& content);
/// Lower-case MD5 of a text as the system's md5sum computes it.
std::string ReferenceMd5(const std::string& content);
/// Size of a file, -1 when it does not exist.
long long FileSize(const std::string& path);

/// Answers `request` for `content` the way a server with range support does (206 from the
/// "bytes=N-" offset, 416 beyond the end, 200 without a Range header).
testcommon::ScriptedReply ServeRanges(const std::string& content, const testcommon::RecordedRequest& request);

/// Starts a single download and waits until its task has ended; answers the end state.
Veltrix::UpdateManager::DownloadState RunToEnd(Veltrix::UpdateManager::BackgroundDownloader& downloader,
                                               const Veltrix::UpdateManager::DownloadRequest& request);

}  // namespace downloadtest
