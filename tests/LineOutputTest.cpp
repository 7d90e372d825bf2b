#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output/LineOutput.h"
#include "support/LoadFixture.h"

namespace pelorin {
namespace {

using test::TempFolder;

std::string Line(int number) { return "{\"record\": " + std::to_string(number) + std::string(200, ' ') + "}\n"; }

std::string ReadAll(int fd) {
    std::string bytes;
    char buffer[65536];
    ssize_t count = 0;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(count));
    return bytes;
}

// A FIFO is opened without waiting for its reader; a reader that does not
// keep up gets what waits for it, the rest is dropped and counted, and
// nothing is ever waited for.
TEST(LineOutputTest, NeverWaitsForTheReaderAndCountsWhatItDrops) {
    TempFolder folder;
    const std::string fifo = folder.File("records.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    LineOutput output(fifo);
    EXPECT_FALSE(output.Open());
    EXPECT_TRUE(output.WaitingForReader());
    EXPECT_TRUE(output.Write(Line(0)));  // waits in the queue for the reader

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(output.Open());
    constexpr int kLines = 10000;  // far beyond the pipe and the queue
    for (int number = 1; number < kLines; ++number) output.Write(Line(number));
    EXPECT_GT(output.DroppedLines(), 0);
    EXPECT_TRUE(output.HasPending());
    std::string read = ReadAll(reader);
    while (output.HasPending()) {
        output.Flush();
        read += ReadAll(reader);
    }
    const std::int64_t droppedWhileWriting = output.DroppedLines();
    // Lines still queued at the end are dropped too.
    constexpr int kLastLines = 1000;
    for (int number = 0; number < kLastLines; ++number) output.Write(Line(kLines + number));
    EXPECT_TRUE(output.HasPending());
    output.Finish();
    EXPECT_FALSE(output.HasPending());
    EXPECT_GT(output.DroppedLines(), droppedWhileWriting);
    read += ReadAll(reader);
    const auto whole = static_cast<std::int64_t>(std::count(read.begin(), read.end(), '\n'));
    EXPECT_EQ(whole + output.DroppedLines(), kLines + kLastLines);
    EXPECT_EQ(read.substr(0, Line(0).size()), Line(0));
    EXPECT_TRUE(output.Failure().Ok());
    ::close(reader);
}

// A reader that goes away is a failure of the output, not of the process.
TEST(LineOutputTest, AReaderThatGoesAwayIsAFailure) {
    std::signal(SIGPIPE, SIG_IGN);
    TempFolder folder;
    const std::string fifo = folder.File("records.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    LineOutput output(fifo);
    ASSERT_TRUE(output.Open());
    ::close(reader);
    EXPECT_FALSE(output.Write(Line(1)));
    EXPECT_EQ(output.Failure().code, EPIPE);
    EXPECT_EQ(output.Failure().path, fifo);

    LineOutput intoFolder(folder.Path().string());
    EXPECT_FALSE(intoFolder.Open());
    EXPECT_FALSE(intoFolder.WaitingForReader());
    EXPECT_EQ(intoFolder.Failure().code, EISDIR);
}

}  // namespace
}  // namespace pelorin
