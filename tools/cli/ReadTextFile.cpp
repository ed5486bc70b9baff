/*
 * Reads small files whole, in binary mode so that line ends arrive as stored; ReadPasswordFile
 * builds on ReadTextFile and keeps only the first line.
 */
#include "ReadTextFile.h"

#include <fstream>
#include <sstream>

std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw std::runtime_error("cannot read " + path);
    return text.str();
}

std::string ReadPasswordFile(const std::string& path)
{
    const std::string text = ReadTextFile(path);
    // With no newline, find gives npos and substr keeps the whole text; a CR left by a CRLF line
    // end is dropped next.
    std::string password = text.substr(0, text.find('\n'));
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}
