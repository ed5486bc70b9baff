/*
 * Supplies an empty passphrase, without any prompt, whenever the TLS library asks for one for a
 * private key.
 */
#include "web/MyEmptyPassphraseHandler.h"

namespace Poco::Veltrix
{
MyEmptyPassphraseHandler::MyEmptyPassphraseHandler(bool onServerSide)
    : Poco::Net::PrivateKeyPassphraseHandler(onServerSide)
{
}

void MyEmptyPassphraseHandler::onPrivateKeyRequested(const void*, std::string& privateKey)
{
    privateKey.clear();
}
}  // namespace Poco::Veltrix
