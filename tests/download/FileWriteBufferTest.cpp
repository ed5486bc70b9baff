/*
 * Checks FileWriteBuffer as the streambuf behind a std::ostream. Opening at an offset writes into
 * an existing file without truncating it, tellp counts bytes still in the buffer, and seekp moves
 * back. Failures to open, to write or to close must reach the caller.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "DownloadTestFixture.h"
#include "common/TempDir.h"
#include "download/FileWriteBuffer.h"

using testcommon::TempDir;
using Veltrix::UpdateManager::FileWriteBuffer;

TEST(FileWriteBufferTest, WritesAtOffsetWithoutTruncatingAndReportsPosition)
{
    TempDir dir;
    const std::string path = dir.Write("f", std::string(100, 'a'));
    {
        // A 16-byte buffer, so the 30-byte write below has to flush more than once.
        FileWriteBuffer buffer(16);
        ASSERT_TRUE(buffer.Open(path, 40));
        std::ostream out(&buffer);
        out.write("0123456789", 10);
        // 40 from the open offset plus 10 bytes that are still only in the buffer.
        EXPECT_EQ(static_cast<long long>(out.tellp()), 50) << "pending bytes count";
        out.write(std::string(30, 'x').data(), 30);  // crosses the buffer twice
        EXPECT_EQ(static_cast<long long>(out.tellp()), 80);
        out.seekp(0);
        out.write("Z", 1);
        EXPECT_TRUE(buffer.Close());
    }
    // Z at 0, the original 'a' up to 39, digits at 40 to 49, x at 50 to 79, and the last 20
    // original bytes untouched, so the file keeps its 100 bytes.
    EXPECT_EQ(TempDir::Read(path),
              "Z" + std::string(39, 'a') + "0123456789" + std::string(30, 'x') + std::string(20, 'a'));
}

TEST(FileWriteBufferTest, FailuresReachTheStream)
{
    FileWriteBuffer missing;
    EXPECT_FALSE(missing.Open("/nonexistent-folder/f", 0));

    // Every write to /dev/full fails with "no space left".
    FileWriteBuffer full(4096);
    // Opening /dev/full succeeds; only the write fails, which must set badbit and make Close
    // report failure.
    ASSERT_TRUE(full.Open("/dev/full", 0));
    std::ostream out(&full);
    const std::string chunk(8192, 'x');
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    EXPECT_TRUE(out.bad());
    EXPECT_FALSE(full.Close());
}
