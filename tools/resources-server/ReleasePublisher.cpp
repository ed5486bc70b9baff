/*
 * Publishes a release into a catalogue folder in steps: validate it, copy the installer to a
 * hidden temporary name while taking its MD5 and size, then build the JSON description and parse
 * it back. Only then does it rename the installer and the description into place. Every check that
 * can fail runs before the first rename, and TemporaryFile removes a leftover copy when an
 * exception escapes. An installer name already present is accepted only when its bytes match.
 */
#include "ReleasePublisher.h"

#include <Poco/DigestEngine.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/MD5Engine.h>
#include <Poco/Process.h>
#include <Poco/URI.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "SafeName.h"
#include "support/ParseDecimal.h"

namespace fs = std::filesystem;

namespace Veltrix::ResourcesServer
{
namespace
{
// A name the server never serves (it refuses names starting with "."), unique per process
// and call, in the folder of the final file so that the rename is atomic.
fs::path TemporaryBeside(const fs::path& target)
{
    // The counter and the clock keep names distinct between calls within one process, and the
    // process id keeps processes sharing the folder apart.
    static std::atomic<unsigned> counter{0};
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return target.parent_path() / (".publish-" + std::to_string(Poco::Process::id()) + "-" +
                                   std::to_string(now) + "-" + std::to_string(counter++));
}

// Removes the temporary file unless it was renamed into place.
struct TemporaryFile
{
    fs::path path;
    ~TemporaryFile()
    {
        std::error_code ignored;
        // An empty path marks a file already renamed into place, so only unrenamed copies are
        // deleted; removal errors are ignored.
        if (!path.empty())
            fs::remove(path, ignored);
    }
};

// Copies `from` to `to` (when `to` is not empty) and answers the MD5 and size of the bytes.
std::string CopyWithMd5(const fs::path& from, const fs::path& to, std::uint64_t& size)
{
    std::ifstream in(from, std::ios::binary);
    if (!in)
        throw PublishError("cannot read " + from.string());
    std::ofstream out;
    // An empty destination only hashes, which Publish uses to compare an existing installer
    // without writing anything.
    if (!to.empty())
    {
        out.open(to, std::ios::binary | std::ios::trunc);
        if (!out)
            throw PublishError("cannot write " + to.string());
    }
    Poco::MD5Engine md5;
    char buffer[65536];
    size = 0;
    while (in)
    {
        in.read(buffer, sizeof buffer);
        std::streamsize got = in.gcount();
        // gcount covers the short last read: a 100000-byte file gives 65536 bytes, then 34464.
        if (got <= 0)
            break;
        md5.update(buffer, static_cast<unsigned>(got));
        size += static_cast<std::uint64_t>(got);
        if (!to.empty())
            out.write(buffer, got);
    }
    // bad signals a real read error; the eof and fail flags left by the final short read are
    // expected.
    if (in.bad())
        throw PublishError("cannot read " + from.string());
    if (!to.empty())
    {
        // Closing flushes, so write errors that appear only at flush are still caught by the check
        // after it.
        out.close();
        if (!out)
            throw PublishError("cannot write " + to.string());
    }
    return Poco::DigestEngine::digestToHex(md5.digest());
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Checked after close, so a failed open, write or flush all end as PublishError.
    if (!out)
        throw PublishError("cannot write " + path.string());
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw PublishError("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsHttpUrl(const std::string& url)
{
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        return false;
    for (unsigned char c : url)
    {
        if (c <= 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

std::string WithoutTrailingSlashes(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}
}  // namespace

bool ReleasePublisher::IsValidVersion(const std::string& version)
{
    std::size_t pieces = 0;
    std::size_t begin = 0;
    while (true)
    {
        std::size_t end = version.find('.', begin);
        std::string piece = version.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        // Every dot-separated piece must be accepted by ParseDecimal with the limit 65535.
        if (!ParseDecimal(piece, 65535))
            return false;
        ++pieces;
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return pieces >= 2 && pieces <= 4;
}

void ReleasePublisher::Validate(const Release& release) const
{
    // These values become path segments or the published file name, so each must pass IsSafeName.
    const std::pair<const char*, std::string> names[] = {
        {"SKU", release.sku},
        {"type", release.type},
        {"platform", release.platform},
        {"installer file name", release.installer.filename().string()}};
    for (const auto& [what, value] : names)
    {
        if (!IsSafeName(value))
            throw PublishError(std::string("unusable ") + what + ": '" + value + "'");
    }
    // The channel is checked only when set, since an empty one means the main catalogue.
    if (!release.channel.empty() && !IsSafeName(release.channel))
        throw PublishError("unusable channel: '" + release.channel + "'");
    if (!IsValidVersion(release.version))
        throw PublishError("unusable version '" + release.version +
                           "': expected two to four dot-separated numbers, e.g. 1.2 or 1.2.3.4");
    if (!IsHttpUrl(release.baseUrl))
        throw PublishError("unusable base URL '" + release.baseUrl + "': expected http:// or https://");
    if (!release.productPage.empty() && !IsHttpUrl(release.productPage))
        throw PublishError("unusable product page URL '" + release.productPage + "'");
    std::error_code error;
    if (!fs::is_regular_file(release.installer, error))
        throw PublishError("no installer file at " + release.installer.string());
    if (!release.releaseNotes.empty() && !fs::is_regular_file(release.releaseNotes, error))
        throw PublishError("no release notes file at " + release.releaseNotes.string());
}

std::string ReleasePublisher::DescriptionJson(const Release& release, const PublishedRelease& published) const
{
    Poco::JSON::Object::Ptr productPage = new Poco::JSON::Object;
    productPage->set(
        "href", release.productPage.empty() ? WithoutTrailingSlashes(release.baseUrl) : release.productPage);
    Poco::JSON::Object::Ptr links = new Poco::JSON::Object;
    links->set("product_page", productPage);

    // Key order is preserved, so the file lists fields in the order they are set here.
    Poco::JSON::Object description(Poco::JSON_PRESERVE_KEY_ORDER);
    description.set("product_sku", release.sku);
    description.set("name", release.name.empty() ? release.sku : release.name);
    description.set("version", release.version);
    description.set("permalink", published.permalink);
    description.set("size", static_cast<Poco::UInt64>(published.size));
    description.set("checksum", published.md5);
    if (!release.sha256.empty())
        description.set("sha256", release.sha256);
    if (!release.signature.empty())
        description.set("signature", release.signature);
    description.set("links", links);
    if (!release.releaseNotes.empty())
        description.set("release_notes_html", ReadFile(release.releaseNotes));
    std::ostringstream text;
    description.stringify(text, 2);
    text << "\n";
    // The server refuses to serve a description it cannot parse; never write one.
    try
    {
        // Parsing the result back catches text Poco cannot read, such as release notes that are
        // not UTF-8, before anything is written.
        Poco::JSON::Parser().parse(text.str());
    }
    catch (const Poco::Exception& e)
    {
        throw PublishError("the description would not be valid JSON (are the release notes UTF-8?): " +
                           e.displayText());
    }
    return text.str();
}

PublishedRelease ReleasePublisher::Publish(const Release& release) const
{
    Validate(release);
    PublishedRelease published;
    std::string fileName = release.installer.filename().string();
    // FilePath and DescriptionPath repeat the name checks Validate already made.
    published.installerPath = catalogue_.FilePath(fileName);
    published.descriptionPath =
        catalogue_.DescriptionPath(release.channel, release.type, release.platform, release.sku);
    std::string encodedName;
    // Reserved characters are percent-encoded, so "app+1.exe" becomes "app%2B1.exe" in
    // "BASE/files/app%2B1.exe".
    Poco::URI::encode(fileName, "/?#[]@!$&'()*+,;=:%", encodedName);
    published.permalink = WithoutTrailingSlashes(release.baseUrl) + "/files/" + encodedName;

    fs::create_directories(catalogue_.FilesFolder());
    fs::create_directories(published.descriptionPath.parent_path());

    TemporaryFile installerCopy{TemporaryBeside(published.installerPath)};
    // The copy is made even when the installer is already published, because its MD5 and size feed
    // both the description and the comparison below.
    published.md5 = CopyWithMd5(release.installer, installerCopy.path, published.size);
    // Built before anything lands, so that a release that cannot be described leaves no trace.
    std::string description = DescriptionJson(release, published);
    std::error_code error;
    // A matching existing file is kept and only the description is rewritten; the unused temporary
    // copy is deleted by its destructor.
    if (fs::exists(published.installerPath, error))
    {
        // Clients may be downloading the published file right now: never change it under them.
        std::uint64_t existingSize = 0;
        if (CopyWithMd5(published.installerPath, {}, existingSize) != published.md5 ||
            existingSize != published.size)
            throw PublishError("a different installer named " + fileName +
                               " is already in the catalogue; give each release its own file name");
    }
    else
    {
        // Renaming within the same folder puts the complete file in place in one step; clearing
        // the path keeps the destructor from deleting it.
        fs::rename(installerCopy.path, published.installerPath);
        installerCopy.path.clear();
    }

    TemporaryFile descriptionCopy{TemporaryBeside(published.descriptionPath)};
    WriteFile(descriptionCopy.path, description);
    // The rename replaces any earlier description, so readers find either the old text or the
    // complete new one.
    fs::rename(descriptionCopy.path, published.descriptionPath);
    descriptionCopy.path.clear();
    return published;
}
}  // namespace Veltrix::ResourcesServer
