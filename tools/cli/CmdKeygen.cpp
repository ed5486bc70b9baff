// updater-cli keygen: makes a release-signing key pair in minisign's format.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "CliRegistry.h"
#include "ReadTextFile.h"
#include "download/MinisignSecretKey.h"

namespace
{
using Veltrix::UpdateManager::MinisignSecretKey;

const char* const kUsage =
    "Usage: updater-cli keygen --public-key FILE --secret-key FILE [--password-file FILE]\n"
    "Writes a new minisign key pair for signing releases. The secret key is encrypted with the\n"
    "password on the first line of --password-file when given, unencrypted otherwise. Existing\n"
    "files are never overwritten.\n";

// Creates `path` with `text`; fails rather than replace an existing file. `mode` applies to
// the new file only, so a secret key is never readable by others, not even for a moment.
void WriteNewFile(const std::string& path, const std::string& text, mode_t mode)
{
    // O_CREAT|O_EXCL makes "does not exist" and "create" one atomic step, so the call fails with
    // EEXIST instead of opening a file that appeared meanwhile. O_CLOEXEC keeps the descriptor out
    // of child processes, and the umask can only narrow `mode`.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error(errno == EEXIST ? path + " already exists; not overwriting it"
                                                 : "cannot create " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    // write may store fewer bytes than asked, so the loop keeps going from `done` until the whole
    // text is out, retrying when a signal interrupts the call.
    while (done < text.size())
    {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // The reason is taken before close, because close may change errno.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            throw std::runtime_error("cannot write " + path + ": " + reason);
        }
        done += static_cast<std::size_t>(n);
    }
    // close can report an error from earlier writes, so a failed close also counts as a failed
    // write.
    if (::close(fd) != 0)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

bool Exists(const std::string& path)
{
    // lstat does not follow links, so a dangling symlink counts as existing, just as O_EXCL would
    // refuse it.
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

int RunKeygen(const std::vector<std::string>& args)
{
    // Each option writes into its map entry; std::map keeps those references valid. An empty value
    // means the option was not given.
    std::map<std::string, std::string> values{
        {"--public-key", ""}, {"--secret-key", ""}, {"--password-file", ""}};
    CliOptions options("keygen", kUsage);
    options.WordMissingValue([](const std::string& word) { return "missing value for " + word; })
        .Positional([](const std::string& word) -> std::optional<std::string>
                    { return "unexpected argument " + word; });
    for (auto& [word, value] : values)
        options.Value(word, value);
    // Read returns a problem text when the arguments do not parse.
    if (const std::optional<std::string> problem = options.Read(args))
        return options.UsageError(*problem);
    const std::string& publicFile = values["--public-key"];
    const std::string& secretFile = values["--secret-key"];
    if (publicFile.empty() || secretFile.empty())
        return options.UsageError("--public-key and --secret-key are required");
    // Both files are compared as text, and the same name given twice would make the second create
    // fail after the first file was already written.
    if (publicFile == secretFile)
        return options.UsageError("the public and the secret key need two different files");

    try
    {
        // Both checked first, so that a refusal leaves no half-written pair behind.
        for (const std::string& path : {secretFile, publicFile})
            if (Exists(path))
                throw std::runtime_error(path + " already exists; not overwriting it");
        // No --password-file gives an empty password, which the usage text describes as an
        // unencrypted secret key.
        const std::string password =
            values["--password-file"].empty() ? std::string() : ReadPasswordFile(values["--password-file"]);
        const MinisignSecretKey key = MinisignSecretKey::Generate();
        // The secret key is written first with 0600 (owner only), then the public key with 0644.
        WriteNewFile(secretFile, key.FileText(password), 0600);
        WriteNewFile(publicFile, key.PublicKey().FileText(), 0644);
        // Prints the key id and the base64 public key, for copying into the updater's
        // configuration.
        std::cout << "key id " << key.PublicKey().IdText() << "\n"
                  << "public key: " << key.PublicKey().ToBase64() << "\n";
        return 0;
    }
    catch (const std::exception& e)
    {
        // Any failure after parsing, including a file that already exists, ends here with exit
        // code 1; argument problems go through UsageError instead.
        std::cerr << "updater-cli keygen: " << e.what() << "\n";
        return 1;
    }
}

// Being a namespace-scope object, the registrar adds "keygen" to the command table during static
// initialization.
CliRegistrar registrar{{"keygen", "make a key pair for signing releases", &RunKeygen}};
}  // namespace
