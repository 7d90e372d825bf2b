#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "support/FileSizeLimit.h"
#include "support/LoadFixture.h"
#include "telemetry/PacketLog.h"

namespace pelorin {
namespace {

using test::Bytes;
using test::ReadFileBytes;
using test::TempFolder;

Bytes Frame(std::size_t length, std::uint8_t fill) { return Bytes(length, fill); }

std::string Entry(const Bytes& frame) {
    return "\xC0" + std::string(frame.begin(), frame.end()) + "\xC0\r\n";
}

TEST(PacketLogTest, AnEntryIsWrittenWholeOrNotAtAllAndNothingFollowsAFailure) {
    TempFolder folder;
    const std::string path = folder.File("packet.txt");
    const Bytes first = Frame(111, 1);
    const Bytes second = Frame(111, 2);
    const Bytes third = Frame(5, 3);
    PacketLog log(path);
    ASSERT_TRUE(log.Append(first));
    {
        // Room for the first entry and half of the second.
        const test::FileSizeLimit limit(Entry(first).size() + 60);
        EXPECT_FALSE(log.Append(second));
    }
    EXPECT_EQ(log.Failure().code, EFBIG);
    // The third entry would fit, but a log that failed is not written again.
    EXPECT_FALSE(log.Append(third));
    EXPECT_EQ(ReadFileBytes(path), Entry(first));
}

// Given only the start of a frame, the log holds that start and the marker:
// never bytes from beyond it.
TEST(PacketLogTest, TheStartOfALongerFrameIsLoggedAsItStands) {
    TempFolder folder;
    const std::string path = folder.File("packet.txt");
    const Bytes start = Frame(100, 7);
    PacketLog log(path);
    ASSERT_TRUE(log.Append(start, 300));
    log.Close();
    EXPECT_EQ(ReadFileBytes(path), "\xC0" + std::string(100, '\x07') + "\xC0 [frame of 300 bytes cut]\r\n");
    EXPECT_EQ(log.CutEntries(), 1);
}

TEST(PacketLogTest, RefusesLinksAndFilesThatAreNotRegular) {
    TempFolder folder;
    const std::string precious = folder.Write("precious.kss", std::string("capture"));
    const std::string link = folder.File("packet.txt");
    std::filesystem::create_symlink(precious, link);
    const std::string fifo = folder.File("fifo.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int code;
        std::string text;
    };
    for (const Case& c : {Case{link, ELOOP, "a symbolic link, not a regular file"},
                          Case{fifo, ENXIO, "not a regular file"}, Case{folder.Path().string(), EISDIR, ""}}) {
        PacketLog log(c.path);
        EXPECT_FALSE(log.Append(Frame(111, 1))) << c.path;
        EXPECT_EQ(log.Failure().code, c.code) << c.path;
        if (!c.text.empty()) {
            EXPECT_EQ(log.Failure().Reason(), c.text);
        }
    }
    EXPECT_EQ(ReadFileBytes(precious), "capture");
}

// A device or a FIFO that has a reader opens, but is not a regular file.
TEST(PacketLogTest, RefusesDevicesAndFifosThatHaveAReader) {
    TempFolder folder;
    const std::string fifo = folder.File("read.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    for (const std::string& path : {std::string("/dev/null"), fifo}) {
        PacketLog log(path);
        EXPECT_FALSE(log.Append(Frame(111, 1))) << path;
        EXPECT_EQ(log.Failure().code, EINVAL) << path;
        EXPECT_EQ(log.Failure().Reason(), "not a regular file") << path;
    }
    char byte = 0;
    EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing went into the FIFO
    ::close(reader);
}

}  // namespace
}  // namespace pelorin
