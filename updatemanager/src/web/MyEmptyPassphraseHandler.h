#pragma once

#include <Poco/Net/PrivateKeyPassphraseHandler.h>

namespace Poco::Veltrix
{
/// Answers every private-key passphrase request with an empty passphrase (the updater has no
/// client certificate; this keeps the TLS library from prompting on the console).
class MyEmptyPassphraseHandler : public Poco::Net::PrivateKeyPassphraseHandler
{
public:
    explicit MyEmptyPassphraseHandler(bool onServerSide);
    void onPrivateKeyRequested(const void* sender, std::string& privateKey) override;
};
}  // namespace Poco::Veltrix
