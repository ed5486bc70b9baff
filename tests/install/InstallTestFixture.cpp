#include "InstallTestFixture.h"

#include <fstream>
#include <thread>

namespace fs = boost::filesystem;

namespace installtest
{
LogCapture::LogCapture()
{
    CLog::DestroyInstance();
    CLog* log = CLog::Instance();
    log->SetDefaultThreshold(Debug);
    log->OpenLogFile("/dev/null");
    log->SetListener(this);
}

LogCapture::~LogCapture()
{
    CLog::DestroyInstance();
}

void LogCapture::OnLogLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(line);
    changed.notify_all();
}

std::vector<std::string> LogCapture::Matching(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    return found;
}

bool LogCapture::WaitFor(const std::string& text, std::chrono::seconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout,
                            [&]
                            {
                                for (const std::string& line : lines)
                                    if (line.find(text) != std::string::npos)
                                        return true;
                                return false;
                            });
}

TempDir::TempDir()
{
    path = fs::temp_directory_path() / fs::unique_path("install-test-%%%%-%%%%-%%%%");
    fs::create_directories(path);
}

TempDir::~TempDir()
{
    boost::system::error_code ec;
    // Some tests leave folders without write permission behind.
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        if (fs::is_directory(it->symlink_status()))
            fs::permissions(it->path(), fs::owner_all, ec);
    fs::remove_all(path, ec);
}

fs::path TempDir::Write(const std::string& name, const std::string& content) const
{
    fs::path file = path / name;
    fs::create_directories(file.parent_path());
    std::ofstream out(file.string(), std::ios::binary);
    out << content;
    return file;
}

fs::path WriteStub(const fs::path& script, const fs::path& record, int exitCode, const fs::path& gate)
{
    std::ofstream out(script.string());
    out << "#!/bin/sh\n";
    if (!gate.empty())
        out << "touch '" << gate.string() << ".started'\n"
            << "while [ ! -e '" << gate.string() << "' ]; do sleep 0.02; done\n";
    out << ": > '" << record.string() << "'\n"
        << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record.string() << "'; done\n"
        << "exit " << exitCode << "\n";
    out.close();
    fs::permissions(script, fs::owner_read | fs::owner_write | fs::group_read | fs::others_read);
    return script;
}

std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path.string());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListTree(const fs::path& root)
{
    std::vector<std::string> found;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
        found.push_back(it->path().lexically_relative(root).generic_string());
    std::sort(found.begin(), found.end());
    return found;
}

bool Eventually(const std::function<bool()>& condition, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
}  // namespace installtest
