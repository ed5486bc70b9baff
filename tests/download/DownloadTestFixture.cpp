/*
 * Shared helpers for the download tests. They produce repeatable pseudo-random content, an MD5
 * from Poco and another from the system md5sum, a file's size, a scripted server handler that
 * honours open-ended Range requests, and a call that runs one download to its end.
 */
#include "DownloadTestFixture.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <sys/stat.h>

#include <random>
#include <stdexcept>

#include "common/RunProcess.h"
#include "common/TempDir.h"

namespace downloadtest
{
using namespace Veltrix::UpdateManager;

std::string Pattern(size_t size, unsigned seed)
{
    // Seeded Mersenne Twister, so a given size and seed always give the same bytes; only the low
    // byte of each output is kept.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xff);
    return bytes;
}

std::string Md5Of(const std::string& content)
{
    Poco::MD5Engine engine;
    engine.update(content.data(), content.size());
    return Poco::DigestEngine::digestToHex(engine.digest());
}

std::string ReferenceMd5(const std::string& content)
{
    testcommon::TempDir dir;
    const std::string file = dir.Write("reference", content);
    // md5sum prints the hex digest before the file name, so its first 32 characters are the
    // digest.
    return testcommon::RunProcess("/usr/bin/md5sum", {file}).out.substr(0, 32);
}

long long FileSize(const std::string& path)
{
    struct stat info;
    // stat failure, for example a missing file, gives -1.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

testcommon::ScriptedReply ServeRanges(const std::string& content, const testcommon::RecordedRequest& request)
{
    using testcommon::ScriptedReply;
    const std::string range = request.Header("Range");
    if (range.empty())
        return ScriptedReply::Ok(content);
    // Only the form "bytes=N-" is understood: substr(6) skips "bytes=" and stoull stops at the
    // dash.
    const size_t from = std::stoull(range.substr(6));  // "bytes=N-"
    const std::string total = std::to_string(content.size());
    if (from >= content.size())
        return ScriptedReply::Status(416).Header("Content-Range", "bytes */" + total);
    // From offset 100000 in 150000 bytes this sends the last 50000 bytes with "bytes
    // 100000-149999/150000".
    return ScriptedReply::Status(206, content.substr(from))
        .Header("Content-Range",
                "bytes " + std::to_string(from) + "-" + std::to_string(content.size() - 1) + "/" + total);
}

DownloadState RunToEnd(BackgroundDownloader& downloader, const DownloadRequest& request)
{
    downloader.StartDownload(request);
    // A task still running after 60 s throws, so a hung download fails the test instead of
    // returning a state.
    if (!downloader.WaitForTask(std::chrono::seconds(60)))
        throw std::runtime_error("download task did not end");
    return downloader.GetState();
}
}  // namespace downloadtest
