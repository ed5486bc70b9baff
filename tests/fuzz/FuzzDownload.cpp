// A download whose server answers with the fuzz input, byte for byte (status line, headers and
// body, then the connection closes), from an in-process server on a loopback port. The task
// always ends in a final state, writes no file but its target, and reports Done only for the
// exact bytes the request's MD5 vouches for. The first input byte chooses between a fresh
// download and the resumption of a partial file (which sends a Range request).
#include <Poco/MD5Engine.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "download/BackgroundDownloader.h"

namespace UM = Veltrix::UpdateManager;

namespace
{
/// Accepts connections forever on 127.0.0.1 (port chosen by the system) and answers each request
/// with the current script, then closes. Redirects to the same server get the same answer.
class ScriptServer
{
public:
    ScriptServer() : socket(Poco::Net::SocketAddress("127.0.0.1", 0))
    {
        std::thread([this] { Serve(); }).detach();
    }

    unsigned short Port() const { return socket.address().port(); }

    void SetScript(std::string bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        script = std::move(bytes);
    }

private:
    void Serve()
    {
        for (;;)
        {
            try
            {
                Poco::Net::StreamSocket client = socket.acceptConnection();
                client.setReceiveTimeout(Poco::Timespan(2, 0));
                // The request head ends with an empty line; a GET carries no body.
                std::string head;
                char buffer[4096];
                while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536)
                {
                    const int n = client.receiveBytes(buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    head.append(buffer, static_cast<size_t>(n));
                }
                std::string answer;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    answer = script;
                }
                size_t sent = 0;
                while (sent < answer.size())
                {
                    const int n =
                        client.sendBytes(answer.data() + sent, static_cast<int>(answer.size() - sent));
                    if (n <= 0)
                        break;
                    sent += static_cast<size_t>(n);
                }
                client.shutdownSend();
                client.close();
            }
            catch (const Poco::Exception&)
            {
                // The client hung up early: the next connection gets a fresh start.
            }
        }
    }

    Poco::Net::ServerSocket socket;
    std::mutex mutex;
    std::string script;
};

std::string Md5(const std::string& bytes)
{
    Poco::MD5Engine md5;
    md5.update(bytes);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

// A location that names a host would send the download to the network: such inputs are left out.
bool NamesAnotherHost(const std::string& answer)
{
    std::string lower(answer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return lower.find("location") != std::string::npos &&
           (lower.find("//") != std::string::npos || lower.find("\\\\") != std::string::npos);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Never destroyed: its thread serves until the process ends.
    static ScriptServer& server = *new ScriptServer;
    static FuzzFolder folder("download");
    if (size == 0)
        return 0;
    const bool resume = (data[0] & 1) != 0;
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
    if (NamesAnotherHost(answer))
        return 0;

    folder.Empty();
    const std::filesystem::path target = folder.Path() / "setup.bin";
    // The whole file: a small one for a fresh download; for a resumption, a partial file long
    // enough that the downloader asks for the rest with a Range header.
    std::string whole = "hello, world\n";
    std::string partial;
    if (resume)
    {
        partial.assign(40000, 'p');
        whole = partial + whole;
        FuzzFolder::Write(target, reinterpret_cast<const uint8_t*>(partial.data()), partial.size());
    }

    UM::DownloadRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/files/setup.bin";
    request.targetPath = target.string();
    request.checksum = Md5(whole);
    request.expectedSize = static_cast<int64_t>(whole.size());
    request.resumeOffset = static_cast<int64_t>(partial.size());

    server.SetScript(answer);
    UM::DownloadState state = UM::DownloadState::Idle;
    FUZZ_NO_THROW({
        UM::BackgroundDownloader downloader;
        downloader.StartDownload(request);
        FUZZ_CHECK(downloader.WaitForTask(std::chrono::seconds(60)), "the download task did not end");
        state = downloader.GetState();
    });

    FUZZ_CHECK(state == UM::DownloadState::Done || state == UM::DownloadState::Failed ||
                   state == UM::DownloadState::Interrupted,
               "the download ended in a state that is not final");
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        FUZZ_CHECK(entry.path() == target, "the download wrote a file beside its target");
    if (state == UM::DownloadState::Done)
        FUZZ_CHECK(FuzzFolder::Read(target) == whole, "Done for a file that is not the one vouched for");
    return 0;
}
