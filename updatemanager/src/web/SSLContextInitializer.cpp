#include "web/SSLContextInitializer.h"

#include <Poco/Crypto/Crypto.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/NetSSL.h>
#include <Poco/Net/PrivateKeyFactory.h>
#include <Poco/Net/SSLManager.h>

#include <mutex>

#include "support/LogChannel.h"
#include "web/MyEmptyPassphraseHandler.h"
#include "web/MyRejectCertificateHandler.h"

namespace Poco::Veltrix
{
namespace
{
const char* const kFactoryName = "MyEmptyPassphraseHandler";
const char* const kCipherList = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";

// Once per process, whichever instance comes first; a later one waits while it runs.
std::once_flag setUpOnce;

void SetUpClientContext()
{
    Poco::Net::SSLManager& manager = Poco::Net::SSLManager::instance();
    // Registering a factory name twice crashes the library: the name doubles as the "done" mark.
    if (manager.privateKeyFactoryMgr().hasFactory(kFactoryName))
        return;
    kInitLog.Log(Debug, "Setting up the TLS client context.");

    Poco::SharedPtr<Poco::Net::PrivateKeyPassphraseHandler> passphrase = new MyEmptyPassphraseHandler(false);
    Poco::SharedPtr<Poco::Net::InvalidCertificateHandler> reject = new MyRejectCertificateHandler(false);
    manager.initializeClient(passphrase, reject, Poco::Net::Context::Ptr());
    manager.privateKeyFactoryMgr().setFactory(
        kFactoryName, new Poco::Net::PrivateKeyFactoryImpl<MyEmptyPassphraseHandler>());

    std::string failure;
    try
    {
        Poco::Net::Context::Params params;
        // Strict, not relaxed: the relaxed mode skips the host-name check for loopback names
        // and addresses, and a certificate must name the host whatever the host is. For a client
        // the two modes differ in nothing else.
        params.verificationMode = Poco::Net::Context::VERIFY_STRICT;
        params.verificationDepth = 9;
        params.loadDefaultCAs = true;
        params.cipherList = kCipherList;
        Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
        manager.initializeClient(passphrase, reject, context);
        kInitLog.Log(Info, "TLS client context ready (system trusted roots, server certificates verified).");
        return;
    }
    catch (const Poco::Exception& e)
    {
        failure = e.displayText();
    }
    catch (const std::exception& e)
    {
        failure = e.what();
    }
    catch (...)
    {
        failure = "unknown exception";
    }
    kInitLog.Log(Error, "TLS client context set-up failed: ", failure);

    // Without a default context the library would build one on first use that accepts any
    // certificate. A context with no trusted roots still verifies, so every server is rejected.
    try
    {
        manager.initializeClient(
            passphrase, reject,
            new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, Poco::Net::Context::Params()));
    }
    catch (...)
    {
        kInitLog.Log(Error, "TLS client context set-up failed: no fallback context");
    }
}
}  // namespace

SSLContextInitializer::SSLContextInitializer(Start start)
{
    Poco::Net::initializeSSL();
    if (start == Start::Now)
        std::call_once(setUpOnce, SetUpClientContext);
    else
        background = std::async(std::launch::async, [] { std::call_once(setUpOnce, SetUpClientContext); });
}

SSLContextInitializer::~SSLContextInitializer()
{
    if (background.valid())
        background.wait();
    // Only the reference-counted OpenSSL part: uninitializeSSL() would also shut the manager down
    // for good, leaving later requests without the context and handlers installed above.
    Poco::Crypto::uninitializeCrypto();
}
}  // namespace Poco::Veltrix
