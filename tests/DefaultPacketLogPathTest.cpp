#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "output/DefaultPacketLogPath.h"
#include "support/TempFolder.h"

namespace pelorin {
namespace {

using test::TempFolder;

struct PacketLogPlaceCase {
    const char* name;
    const char* programFolder;
    bool programFolderWritable;
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    const char* packetLog;
};

class DefaultPacketLogPathTest : public testing::TestWithParam<PacketLogPlaceCase> {};

TEST_P(DefaultPacketLogPathTest, PortableCopiesLogBesideThemselvesInstalledOnesInTheUsersData) {
    const PacketLogPlaceCase& c = GetParam();
    const std::string dataFolder = UserDataFolder({c.xdgDataHome, c.home});
    EXPECT_EQ(DefaultPacketLogPath(c.programFolder, c.programFolderWritable, dataFolder), c.packetLog);
}

INSTANTIATE_TEST_SUITE_P(
    Places, DefaultPacketLogPathTest,
    testing::Values(
        PacketLogPlaceCase{"portable", "/opt/pelorin", true, "/data", "/home/u", "/opt/pelorin/packet.txt"},
        PacketLogPlaceCase{"portableWithoutHome", "/opt/pelorin", true, std::nullopt, std::nullopt,
                           "/opt/pelorin/packet.txt"},
        PacketLogPlaceCase{"installedXdgDataHomeSet", "/usr/bin", false, "/data", "/home/u",
                           "/data/pelorin-telemetry/packet.txt"},
        PacketLogPlaceCase{"installedXdgDataHomeWithSlash", "/usr/bin", false, "/data/", "/home/u",
                           "/data/pelorin-telemetry/packet.txt"},
        PacketLogPlaceCase{"installedXdgDataHomeUnset", "/usr/bin", false, std::nullopt, "/home/u",
                           "/home/u/.local/share/pelorin-telemetry/packet.txt"},
        PacketLogPlaceCase{"installedXdgDataHomeEmpty", "/usr/bin", false, "", "/home/u",
                           "/home/u/.local/share/pelorin-telemetry/packet.txt"},
        // The XDG base directories take a relative XDG_DATA_HOME as unset.
        PacketLogPlaceCase{"installedXdgDataHomeRelative", "/usr/bin", false, "data", "/home/u",
                           "/home/u/.local/share/pelorin-telemetry/packet.txt"},
        PacketLogPlaceCase{"installedWithoutAnyDataFolder", "/usr/bin", false, std::nullopt, "", ""}),
    [](const testing::TestParamInfo<PacketLogPlaceCase>& place) { return std::string(place.param.name); });

TEST(PacketLogFolderTest, OnlyAFolderTheProcessMayWriteIsWritable) {
    TempFolder folder;
    EXPECT_TRUE(IsWritableFolder(folder.Path().string()));
    EXPECT_FALSE(IsWritableFolder(folder.Write("file", "x")));
    EXPECT_FALSE(IsWritableFolder(folder.File("missing")));
}

TEST(PacketLogFolderTest, TheSystemsProgramFoldersAreNeverAPortableCopysEvenForRoot) {
    TempFolder folder;
    EXPECT_TRUE(IsPortableProgramFolder(folder.Path().string()));
    EXPECT_FALSE(IsPortableProgramFolder(folder.File("missing")));
    // Root may write these, and a tool run by root from cron must still not log into them.
    for (const char* system : {"/usr/bin", "/usr/local/bin", "/bin", "/usr"}) {
        EXPECT_FALSE(IsPortableProgramFolder(system)) << system;
    }
}

TEST(PacketLogFolderTest, TheLogsFolderIsMadeWithTheFoldersAboveIt) {
    TempFolder folder;
    const std::string log = folder.File("data/pelorin-telemetry/packet.txt");
    EXPECT_TRUE(MakeFolderOf(log).Ok());
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("data/pelorin-telemetry")));
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_TRUE(MakeFolderOf(log).Ok()) << "a folder that is there already";

    const std::string underAFile = folder.Write("file", "x") + "/pelorin-telemetry/packet.txt";
    const FileResult failure = MakeFolderOf(underAFile);
    EXPECT_EQ(failure.code, ENOTDIR);
    EXPECT_EQ(failure.path, folder.File("file/pelorin-telemetry"));
}

}  // namespace
}  // namespace pelorin
