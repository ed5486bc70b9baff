#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/ScriptedHttpServer.h"

namespace umtest
{
/// A resources server and download host in one process, on a loopback port the OS picks: it
/// answers the resources query for the products it knows and serves their files, honouring
/// open-ended "Range" requests. Transfers can be cut on purpose.
class ProductServer
{
public:
    struct Component
    {
        std::string fileName;
        std::string content;
        std::string hash;
        std::string kind;
    };

    ProductServer();

    /// Publishes `sku` at `version` with its installer `fileName` (served at /files/fileName).
    /// `checksum` empty: the real MD5 of `content`.
    void AddProduct(const std::string& sku, const std::string& version, const std::string& fileName,
                    const std::string& content, const std::string& checksum = "",
                    const std::vector<Component>& components = {});

    /// Describes the file `fileName` (an installer or a component) with this minisign
    /// signature text from now on.
    void SetSignature(const std::string& fileName, const std::string& signature);

    /// The next `count` file transfers send their head and `afterBytes` body bytes, then drop
    /// the connection.
    void CutNextTransfers(int count, long long afterBytes);

    /// The server base address, as given to --server.
    std::string BaseUrl() const { return server.Url(""); }
    /// "http://127.0.0.1:PORT/files/" + fileName.
    std::string FileUrl(const std::string& fileName) const { return server.Url("/files/" + fileName); }

    /// Requests received for /files/fileName, in order.
    std::vector<testcommon::RecordedRequest> FileRequests(const std::string& fileName) const;
    /// Every request received.
    std::vector<testcommon::RecordedRequest> Requests() const { return server.Requests(); }

private:
    struct Product
    {
        std::string sku;
        std::string version;
        std::string fileName;
        std::string checksum;
        std::vector<Component> components;
    };

    testcommon::ScriptedReply Answer(const testcommon::RecordedRequest& request);
    testcommon::ScriptedReply Resources(const std::string& keys);
    std::string SignatureField(const std::string& fileName) const;
    testcommon::ScriptedReply File(const std::string& content, const testcommon::RecordedRequest& request);

    mutable std::mutex mutex;
    std::vector<Product> products;
    std::vector<std::pair<std::string, std::string>> files;       // name, content
    std::vector<std::pair<std::string, std::string>> signatures;  // name, signature text
    int cutsLeft = 0;
    long long cutAfter = 0;
    testcommon::ScriptedHttpServer server;  // last: its thread stops before the data above goes
};

/// Lower-case hexadecimal MD5 of `content`.
std::string Md5Hex(const std::string& content);

/// A stub installer: a shell script that appends one line per argument and then "--" to
/// `journal`, and exits with `exitCode`; padded with comment lines to at least `size` bytes.
std::string StubInstaller(const std::string& journal, int exitCode, size_t size);

/// The lines of a text file (empty when it is missing).
std::vector<std::string> ReadLines(const std::string& path);
}  // namespace umtest
