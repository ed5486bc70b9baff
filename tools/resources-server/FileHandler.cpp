/*
 * Serves one file from the catalogue's files folder for GET or HEAD. The request is checked in
 * order (method, empty name, unsafe name, missing or unreadable file), and each failure gets an
 * error answer from ErrorHandler. The Range header then becomes a ByteRange that chooses a 200,
 * 206 or 416 answer. The chosen bytes are copied in chunks of up to 64 KiB.
 */
#include "FileHandler.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <algorithm>
#include <fstream>

#include "ByteRange.h"
#include "ErrorHandler.h"
#include "SafeName.h"

namespace Veltrix::ResourcesServer
{
using Poco::Net::HTTPResponse;

FileHandler::FileHandler(const Catalogue& catalogue, std::string name)
    : catalogue_(catalogue), name_(std::move(name))
{
}

void FileHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                Poco::Net::HTTPServerResponse& response)
{
    bool head = request.getMethod() == Poco::Net::HTTPRequest::HTTP_HEAD;
    if (!head && request.getMethod() != Poco::Net::HTTPRequest::HTTP_GET)
        return ErrorHandler::Send(request, response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
    if (name_.empty())
        return ErrorHandler::Send(request, response, HTTPResponse::HTTP_NOT_FOUND);
    // Checked here so that an unsafe name is answered 400 instead of the std::invalid_argument
    // that FilePath would throw.
    if (!IsSafeName(name_))
        return ErrorHandler::Send(request, response, HTTPResponse::HTTP_BAD_REQUEST);

    std::filesystem::path path = catalogue_.FilePath(name_);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return ErrorHandler::Send(request, response, HTTPResponse::HTTP_NOT_FOUND);
    std::ifstream in(path, std::ios::binary);
    std::uint64_t size = std::filesystem::file_size(path, error);
    // A file that cannot be opened, or whose size cannot be read, is answered 404 like a missing
    // one.
    if (!in || error)
        return ErrorHandler::Send(request, response, HTTPResponse::HTTP_NOT_FOUND);

    ByteRange range = ByteRange::Parse(request.get("Range", ""), size);
    // Set before the branch, so the 416 answer carries it too.
    response.set("Accept-Ranges", "bytes");
    if (range.kind == ByteRange::Kind::Unsatisfiable)
    {
        response.setStatusAndReason(HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE);
        response.set("Content-Range", "bytes */" + std::to_string(size));
        response.setContentLength64(0);
        response.send();
        return;
    }

    std::uint64_t first = 0;
    std::uint64_t length = size;
    response.setStatusAndReason(HTTPResponse::HTTP_OK);
    if (range.kind == ByteRange::Kind::Partial)
    {
        first = range.first;
        // Bounds are inclusive: range 100..199 gives length 100 and "Content-Range: bytes
        // 100-199/SIZE".
        length = range.last - range.first + 1;
        response.setStatusAndReason(HTTPResponse::HTTP_PARTIAL_CONTENT);
        response.set("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                          std::to_string(range.last) + "/" + std::to_string(size));
    }
    response.setContentType("application/octet-stream");
    response.setContentLength64(static_cast<Poco::Int64>(length));
    std::ostream& out = response.send();
    // HEAD gets the same status and headers as GET, but no bytes.
    if (head)
        return;

    in.seekg(static_cast<std::streamoff>(first));
    char buffer[65536];
    // The loop stops once length bytes are written, or earlier when the file ends or either stream
    // fails, such as when the client disconnects.
    while (length > 0 && in && out)
    {
        std::streamsize chunk = static_cast<std::streamsize>(std::min<std::uint64_t>(length, sizeof buffer));
        in.read(buffer, chunk);
        std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        out.write(buffer, got);
        length -= static_cast<std::uint64_t>(got);
    }
}
}  // namespace Veltrix::ResourcesServer
