// updater-cli md5: the digest the downloader verifies against, for scripts and benchmarks.
#include <iostream>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "CliRegistry.h"
#include "download/ComputeFileMd5.h"

namespace
{
int RunMd5(const std::vector<std::string>& args)
{
    std::vector<std::string> files;
    CliOptions options("md5",
                       "Usage: updater-cli md5 FILE\n  Prints the file's MD5 in lower-case hexadecimal.\n");
    options.Positional(files);
    // A parse problem or any count of files other than one gives the plain usage error.
    if (options.Read(args) || files.size() != 1)
        return options.UsageError();
    const std::string digest = Veltrix::UpdateManager::ComputeFileMd5(files[0]);
    // An empty digest is how ComputeFileMd5 signals an unreadable file.
    if (digest.empty())
    {
        std::cerr << "updater-cli md5: cannot read " << files[0] << "\n";
        return 1;
    }
    // Digest, two spaces, then the name, the same layout as md5sum's output.
    std::cout << digest << "  " << files[0] << "\n";
    return 0;
}

CliRegistrar registrar{{"md5", "print a file's MD5 as the downloader computes it", &RunMd5}};
}  // namespace
