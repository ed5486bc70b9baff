#include "DownloadTestFixture.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace downloadtest
{
LogCapture::LogCapture()
{
    CLog::DestroyInstance();
    CLog* log = CLog::Instance();
    log->OpenLogFile("/dev/null");
    log->SetDefaultThreshold(Debug);
    log->SetListener(this);
}

LogCapture::~LogCapture()
{
    CLog::Instance()->SetListener(nullptr);
    CLog::DestroyInstance();
}

void LogCapture::OnLogLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(line);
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

size_t LogCapture::CountAt(const std::string& level) const
{
    std::string padded = level;
    padded.resize(6, ' ');
    return Matching(" | download        | " + padded + " | ").size();
}

TempDir::TempDir()
{
    path = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("dltest-%%%%-%%%%-%%%%");
    boost::filesystem::create_directories(path);
}

TempDir::~TempDir()
{
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path, ignored);
}

boost::filesystem::path TempDir::Write(const std::string& name, const std::string& content) const
{
    const boost::filesystem::path file = path / name;
    std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
    out << content;
    return file;
}

std::string ReadFile(const boost::filesystem::path& path)
{
    std::ifstream in(path.string(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string Pattern(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xff);
    return bytes;
}

std::string ReferenceMd5(const std::string& content)
{
    TempDir dir;
    const boost::filesystem::path file = dir.Write("reference", content);
    const std::string command = "md5sum '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::string();
    char digest[33] = {0};
    const size_t n = std::fread(digest, 1, 32, pipe);
    ::pclose(pipe);
    return std::string(digest, n);
}
}  // namespace downloadtest
