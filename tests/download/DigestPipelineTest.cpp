// The hash taken while a file is written: it must describe exactly the bytes on disk, or nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "DownloadTestFixture.h"
#include "common/TempDir.h"
#include "download/DigestPipeline.h"

using namespace Veltrix::UpdateManager;
using namespace downloadtest;
using testcommon::TempDir;

namespace
{
// Writes `content` from `offset` on in blocks of `block` bytes, handing each to `pipeline` once it
// is in the file, as FileWriteBuffer does.
void WriteThrough(DigestPipeline& pipeline, const std::string& path, const std::string& content,
                  size_t offset, size_t block)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    std::vector<char> buffer(block);
    for (size_t at = offset; at < content.size(); at += block)
    {
        const size_t size = std::min(block, content.size() - at);
        content.copy(buffer.data(), size, at);
        file.write(buffer.data(), static_cast<std::streamsize>(size));
        file.flush();
        buffer = pipeline.Written(std::move(buffer), size, static_cast<int64_t>(at));
        buffer.resize(block);
    }
}
}  // namespace

TEST(DigestPipelineTest, DigestsWhatIsOnDiskOrNothing)
{
    struct Case
    {
        const char* name;
        size_t onDisk;         // bytes of the content already in the file (the resumed prefix)
        std::string prefixed;  // replaces the start of the prefix on disk; empty: none
        size_t spareBlocks;
        bool goBack;  // the writer hands over a block out of order
        bool follows;
    };
    const Case cases[] = {
        {"whole file", 0, "", 3, false, true},
        {"resumed: the prefix on disk is read while the rest arrives", 70000, "", 3, false, true},
        {"corrupted prefix on disk ends up in the digest", 70000, "garbage", 3, false, true},
        {"no spare block: every byte is read back from the file", 0, "", 0, false, true},
        {"resumed without spare blocks", 70000, "", 0, false, true},
        {"writer went back: no digest", 0, "", 3, true, false},
    };
    const std::string content = Pattern(200000, 5);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string disk = content.substr(0, c.onDisk);
        disk.replace(0, c.prefixed.size(), c.prefixed);
        const std::string path = dir.Write("setup.bin", disk);

        DigestPipeline pipeline(FileDigests::Md5 | FileDigests::Sha256, path, static_cast<int64_t>(c.onDisk),
                                c.spareBlocks, 16384);
        WriteThrough(pipeline, path, content, c.onDisk, 16384);
        if (c.goBack)
            WriteThrough(pipeline, path, content, 0, 16384);
        const FileDigests* digests = pipeline.Finish();

        ASSERT_EQ(digests != nullptr, c.follows);
        if (!c.follows)
            continue;
        const std::string onDisk = TempDir::Read(path);
        FileDigests reference(FileDigests::Md5 | FileDigests::Sha256);
        reference.Update(onDisk.data(), onDisk.size());
        reference.Finish();
        EXPECT_EQ(pipeline.Covered(), static_cast<int64_t>(content.size()));
        EXPECT_EQ(digests->Md5Hex(), reference.Md5Hex());
        EXPECT_EQ(digests->Sha256Hex(), reference.Sha256Hex());
        EXPECT_EQ(c.prefixed.empty(), digests->Md5Hex() == Md5Of(content));
    }
}

TEST(DigestPipelineTest, ShortPrefixOrAbandonLeavesNoDigest)
{
    TempDir dir;
    // The file holds less than the prefix claimed: the digest cannot describe it.
    const std::string path = dir.Write("setup.bin", std::string(100, 'a'));
    DigestPipeline claimsMore(FileDigests::Md5, path, 5000, 3, 4096);
    EXPECT_EQ(claimsMore.Finish(), nullptr);

    // Dropped in the middle of a transfer: the thread ends without finishing anything.
    const std::string big = dir.Write("big.bin", Pattern(1 << 20));
    auto abandoned = std::make_unique<DigestPipeline>(FileDigests::Md5, big, 1 << 20, 3, 4096);
    abandoned.reset();
}
