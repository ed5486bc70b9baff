/*
 * Serves a fake product catalogue over a ScriptedHttpServer for update tests. AddProduct and
 * SetSignature store products, file contents and signatures. Every request goes through Answer,
 * which, under the mutex, either builds a resources JSON answer for the requested SKUs or serves a
 * stored file, honouring open-ended Range requests and the cuts armed by CutNextTransfers.
 * StubInstaller, ReadLines and Md5Hex build installer scripts, read their run journals and compute
 * advertised checksums.
 */
#include "ProductServer.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <fstream>
#include <sstream>

using testcommon::RecordedRequest;
using testcommon::ScriptedReply;

namespace umtest
{
namespace
{
const std::string kResourcesPrefix = "/api/resources/soft/";
const std::string kFilesPrefix = "/files/";

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, separator))
        pieces.push_back(piece);
    return pieces;
}
}  // namespace

ProductServer::ProductServer()
{
    // Every request from the server's threads is routed to Answer, which takes the mutex before
    // reading the shared lists.
    server.SetHandler([this](const RecordedRequest& request) { return Answer(request); });
}

void ProductServer::AddProduct(const std::string& sku, const std::string& version,
                               const std::string& fileName, const std::string& content,
                               const std::string& checksum, const std::vector<Component>& components)
{
    std::lock_guard<std::mutex> lock(mutex);
    // An empty checksum means the real MD5 of the content; a given one is published as is, so a
    // test can advertise a wrong checksum.
    products.push_back({sku, version, fileName, checksum.empty() ? Md5Hex(content) : checksum, components});
    // Component files share one list with installers; when two names match, the first stored entry
    // is the one served and sized.
    files.emplace_back(fileName, content);
    for (const Component& component : components)
        files.emplace_back(component.fileName, component.content);
}

void ProductServer::SetSignature(const std::string& fileName, const std::string& signature)
{
    std::lock_guard<std::mutex> lock(mutex);
    signatures.emplace_back(fileName, signature);
}

std::string ProductServer::SignatureField(const std::string& fileName) const
{
    std::string field;
    for (const auto& [name, signature] : signatures)
    {
        // When a name was given several signatures, the loop keeps overwriting field, so the last
        // one is published; no signature gives an empty text.
        if (name != fileName)
            continue;
        // A signature text has line ends and may carry anything in its comments.
        field = ", \"signature\": \"";
        // Only newline, carriage return, tab, quote and backslash are escaped; other bytes are
        // copied raw into the JSON.
        for (char c : signature)
        {
            if (c == '\n')
                field += "\\n";
            else if (c == '\r')
                field += "\\r";
            else if (c == '\t')
                field += "\\t";
            else if (c == '"' || c == '\\')
                field += std::string("\\") + c;
            else
                field += c;
        }
        field += "\"";
    }
    return field;
}

void ProductServer::CutNextTransfers(int count, long long afterBytes)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Replaces any cuts still armed; resources answers never consume a cut.
    cutsLeft = count;
    cutAfter = afterBytes;
}

std::vector<RecordedRequest> ProductServer::FileRequests(const std::string& fileName) const
{
    std::vector<RecordedRequest> matching;
    for (const RecordedRequest& request : server.Requests())
        if (request.target == kFilesPrefix + fileName)
            matching.push_back(request);
    return matching;
}

ScriptedReply ProductServer::Answer(const RecordedRequest& request)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::string& target = request.target;
    if (target.compare(0, kResourcesPrefix.size(), kResourcesPrefix) == 0)
    {
        // /api/resources/soft/KEYS/windows/latest, KEYS percent-encoded and joined by ";".
        const std::vector<std::string> rest = Split(target.substr(kResourcesPrefix.size()), '/');
        if (rest.size() != 3 || rest[1] != "windows" || rest[2] != "latest")
            return ScriptedReply::Status(404, "no such query");
        std::string keys = rest[0];
        // Only the upper-case "%3B" is decoded; other escapes stay as they are, so "A%3BB" asks
        // for SKUs A and B.
        for (std::string::size_type at; (at = keys.find("%3B")) != std::string::npos;)
            keys.replace(at, 3, ";");
        return Resources(keys);
    }
    if (target.compare(0, kFilesPrefix.size(), kFilesPrefix) == 0)
    {
        for (const auto& [name, content] : files)
            if (target == kFilesPrefix + name)
                return File(content, request);
    }
    return ScriptedReply::Status(404, "not found");
}

ScriptedReply ProductServer::Resources(const std::string& keys)
{
    std::ostringstream json;
    json << "{\"resources\": [";
    bool first = true;
    // Elements follow the order of the requested keys. An unknown SKU adds nothing, a SKU added
    // twice gives two elements, and first places the commas between all of them.
    for (const std::string& key : Split(keys, ';'))
    {
        for (const Product& product : products)
        {
            if (product.sku != key)
                continue;
            json << (first ? "" : ",") << "{\"product_sku\": \"" << product.sku << "\", \"name\": \""
                 << product.sku << "\", \"version\": \"" << product.version << "\", \"permalink\": \""
                 << server.Url(kFilesPrefix + product.fileName) << "\", \"checksum\": \"" << product.checksum
                 << "\"" << SignatureField(product.fileName) << ", \"size\": " <<
                [&]
            {
                for (const auto& [name, content] : files)
                    if (name == product.fileName)
                        return content.size();
                return size_t{0};
            }() << ", \"links\": {\"product_page\": {\"href\": \"https://example.invalid/"
                 << product.sku << "\"}}, \"components\": [";
            for (size_t i = 0; i < product.components.size(); ++i)
            {
                const Component& component = product.components[i];
                // Component checksums are always the real MD5, unlike the product's overridable
                // one.
                json << (i == 0 ? "" : ",") << "{\"permalink\": \""
                     << server.Url(kFilesPrefix + component.fileName) << "\", \"checksum\": \""
                     << Md5Hex(component.content) << "\"" << SignatureField(component.fileName)
                     << ", \"hash\": \"" << component.hash << "\", \"kind\": \"" << component.kind
                     << "\", \"size\": " << component.content.size() << "}";
            }
            json << "]}";
            first = false;
        }
    }
    json << "]}";
    return ScriptedReply::Ok(json.str()).Header("Content-Type", "application/json");
}

ScriptedReply ProductServer::File(const std::string& content, const RecordedRequest& request)
{
    ScriptedReply reply;
    const std::string range = request.Header("Range");
    const std::string prefix = "bytes=";
    // Only the open-ended form "bytes=N-" is honoured; any other Range header gets the whole
    // content with 200.
    if (range.compare(0, prefix.size(), prefix) == 0 && !range.empty() && range.back() == '-')
    {
        const long long start = std::stoll(range.substr(prefix.size()));
        if (start >= static_cast<long long>(content.size()))
        {
            reply = ScriptedReply::Status(416);
            reply.Header("Content-Range", "bytes */" + std::to_string(content.size()));
            return reply;
        }
        reply = ScriptedReply::Status(206, content.substr(static_cast<size_t>(start)));
        // For 200000 bytes and "bytes=150000-", the reply is 206 with 50000 bytes and "bytes
        // 150000-199999/200000".
        reply.Header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                          std::to_string(content.size() - 1) + "/" +
                                          std::to_string(content.size()));
    }
    else
    {
        reply = ScriptedReply::Ok(content);
    }
    // Each armed cut is spent on one file reply, full or partial, which then carries the byte
    // count set by CutNextTransfers.
    if (cutsLeft > 0)
    {
        --cutsLeft;
        reply.cutAfter = cutAfter;
    }
    return reply;
}

std::string Md5Hex(const std::string& content)
{
    Poco::MD5Engine engine;
    engine.update(content);
    return Poco::DigestEngine::digestToHex(engine.digest());
}

std::string StubInstaller(const std::string& journal, int exitCode, size_t size)
{
    // The script appends each argument on its own line to the journal, then a "--" line, and exits
    // with exitCode; the journal path is wrapped in single quotes.
    std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + journal +
                         "'; done\nprintf -- '--\\n' >> '" + journal + "'\nexit " + std::to_string(exitCode) +
                         "\n";
    const std::string padding = "# padding so that the download is resumed, not restarted .......\n";
    // Whole padding lines are appended until the script is at least size bytes long, so it may
    // overshoot by less than one line.
    while (script.size() < size)
        script += padding;
    return script;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    // A missing file gives an empty list.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
}  // namespace umtest
