#pragma once

#include <stdexcept>

#include "Catalogue.h"
#include "Release.h"

namespace Veltrix::ResourcesServer
{
/// A release that cannot be published; the text says why.
class PublishError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Puts a release into a catalogue: copies the installer into the files folder and writes the
/// product's description (name, version, permalink, size, MD5, release notes, and the SHA-256 and signature
/// when the release carries them). Both land by
/// renaming a finished temporary file, and the installer lands first, so a server reading the
/// catalogue at any moment sees either the old release or the complete new one.
class ReleasePublisher
{
public:
    explicit ReleasePublisher(const Catalogue& catalogue) : catalogue_(catalogue) {}

    /// Throws PublishError for an unusable release (bad names, version or URL, missing files,
    /// or a different installer already published under the same file name), and
    /// std::filesystem::filesystem_error when writing fails.
    PublishedRelease Publish(const Release& release) const;

    /// True for a version of two to four dot-separated numbers of 0..65535.
    static bool IsValidVersion(const std::string& version);

private:
    void Validate(const Release& release) const;
    std::string DescriptionJson(const Release& release, const PublishedRelease& published) const;

    const Catalogue& catalogue_;
};
}  // namespace Veltrix::ResourcesServer
