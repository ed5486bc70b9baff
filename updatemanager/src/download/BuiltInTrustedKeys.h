#pragma once

namespace Veltrix::UpdateManager
{
/// The release-signing public keys compiled in by the build setting UPDATER_TRUSTED_KEYS, one
/// base64 key per line; the empty text when the build trusts none.
const char* BuiltInTrustedKeys();
}  // namespace Veltrix::UpdateManager
