/*
 * Builds a throwaway PKI once per process by running the openssl command-line tool through /bin/sh
 * inside a temporary folder. It makes a self-signed CA, three server certificates that `openssl
 * ca` issues from it with differing names and validity, and one self-signed certificate. Get()
 * keeps a function-local static instance, so the files and the exported SSL_CERT_FILE are made on
 * the first call only. Identity() just maps a Kind to its pem and key paths.
 */
#include "common/TestPki.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/RunProcess.h"
#include "common/TempDir.h"

namespace testcommon
{
namespace
{
// A shell command line (openssl along PATH, a change of folder first); its chatter is captured,
// and shown only when it fails.
void Run(const std::string& command)
{
    const ProcessResult result = RunProcess("/bin/sh", {"-c", command});
    if (result.exitCode != 0)
        throw std::runtime_error("command failed: " + command + "\n" + result.err);
}

// Minimal `openssl ca` setup: index.txt and serial must exist before signing. copy_extensions =
// copy carries each CSR's subjectAltName into the certificate, and unique_subject = no lets
// certificates share a subject.
const char* const kCaConfig = R"([ ca ]
default_ca = test_ca
[ test_ca ]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any_name
copy_extensions = copy
unique_subject = no
[ any_name ]
commonName = supplied
)";

// P-256 EC keys, written unencrypted (-nodes) so a server can load them without a passphrase.
const char* const kKeyArgs = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
}  // namespace

TestPki& TestPki::Get()
{
    static TestPki instance;
    return instance;
}

TestPki::TestPki()
{
    // Outlives every test of the process; removed at exit by the holder below.
    static TempDir holder("updater-pki");
    folder = holder.Path();
    caFile = folder + "/ca.pem";

    const std::string cd = "cd '" + folder + "' && ";
    {
        // Each temporary stream flushes and closes at the end of its statement, so the files exist
        // before openssl runs.
        std::ofstream(folder + "/ca.cnf") << kCaConfig;
        std::ofstream(folder + "/index.txt");
        std::ofstream(folder + "/serial") << "1000\n";
    }
    Run(cd + "openssl req -x509 " + kKeyArgs +
        " -keyout ca.key -out ca.pem -days 30 -subj '/CN=Updater Test CA'" +
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");

    const std::string localNames = "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1";
    const std::string otherHostNames = "subjectAltName=IP:10.99.0.1";
    struct Request
    {
        const char* name;
        std::string altNames;
        const char* dates;
    };
    const Request signedByCa[] = {
        {"valid", localNames, "-days 30"},
        {"expired", localNames, "-startdate 200101000000Z -enddate 210101000000Z"},
        {"other-host", otherHostNames, "-days 30"},
    };
    for (const Request& r : signedByCa)
    {
        const std::string name = r.name;
        Run(cd + "openssl req -new " + kKeyArgs + " -keyout " + name + ".key -out " + name +
            ".csr -subj '/CN=" + name + "' -addext '" + r.altNames + "'");
        Run(cd + "openssl ca -batch -notext -config ca.cnf -cert ca.pem -keyfile ca.key -in " + name +
            ".csr -out " + name + ".pem " + r.dates);
    }
    Run(cd + "openssl req -x509 " + kKeyArgs + " -keyout selfsigned.key -out selfsigned.pem -days 30" +
        " -subj '/CN=localhost' -addext '" + localNames + "'");

    ::setenv("SSL_CERT_FILE", caFile.c_str(), 1);
}

TlsIdentity TestPki::Identity(Kind kind) const
{
    // Any Kind other than the first three falls through to other-host.
    const char* name = kind == Kind::Valid        ? "valid"
                       : kind == Kind::Expired    ? "expired"
                       : kind == Kind::SelfSigned ? "selfsigned"
                                                  : "other-host";
    return {folder + "/" + name + ".pem", folder + "/" + name + ".key"};
}
}  // namespace testcommon
