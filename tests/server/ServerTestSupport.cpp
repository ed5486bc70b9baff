#include "ServerTestSupport.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace ServerTest
{
void WriteFile(const fs::path& path, const std::string& content)
{
    // Creates any missing parent folders first, so a file can be written into a folder that does
    // not exist yet.
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // WriteFile returns.
    std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Reply Fetch(std::uint16_t port, const std::string& method, const std::string& target,
            const std::map<std::string, std::string>& headers)
{
    Poco::Net::HTTPClientSession session("127.0.0.1", port);
    // A ten-second timeout makes a server that never answers fail the test instead of blocking it.
    session.setTimeout(Poco::Timespan(10, 0));
    Poco::Net::HTTPRequest request(method, target, Poco::Net::HTTPMessage::HTTP_1_1);
    for (const auto& [name, value] : headers)
        request.set(name, value);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    Reply reply;
    reply.status = static_cast<int>(response.getStatus());
    // Headers are keyed by name in a std::map, so a header sent twice keeps only its last value.
    for (const auto& [name, value] : response)
        reply.headers[name] = value;
    // Reads the body until the response stream ends.
    Poco::StreamCopier::copyToString(in, reply.body);
    return reply;
}

}  // namespace ServerTest
