#pragma once

#include <memory>
#include <string>

#include "common/BackgroundProcess.h"
#include "common/TempDir.h"

namespace testcommon
{
/// nginx started from its own configuration in a temporary folder, listening on 127.0.0.1 on a
/// free port, serving the files under Root() (Range and 416 come from nginx itself). The path
/// "/connection" answers "<connection serial number> <requests served on it>", so a test can tell
/// whether two requests shared one kept-alive connection. Stopped by the destructor.
///
///   NginxServer nginx;
///   nginx.Put("setup.exe", bytes);
///   request.Send(nginx.Url("/setup.exe"), {});
class NginxServer
{
public:
    /// `extraServerConfig`: directives added inside the server block (e.g. a location).
    explicit NginxServer(const std::string& extraServerConfig = "");
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    /// False when no nginx binary is installed (tests then skip).
    static bool Available();

    /// The document root.
    std::string Root() const { return folder.File("www"); }
    /// Writes a file below the document root and returns its path.
    std::string Put(const std::string& relativePath, const std::string& content) const;
    unsigned short Port() const { return port; }
    /// "http://127.0.0.1:PORT" followed by `pathAndQuery`.
    std::string Url(const std::string& pathAndQuery) const;
    /// nginx's error log, for failure messages.
    std::string ErrorLog() const;

private:
    bool Start(const std::string& extraServerConfig);
    void StopProcess();

    TempDir folder{"updater-nginx"};
    unsigned short port = 0;
    std::unique_ptr<BackgroundProcess> process;
};
}  // namespace testcommon
