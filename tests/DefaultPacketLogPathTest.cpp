/*
 * Tests where the packet log goes by default. A program folder that is writable gets the log
 * beside the program. Otherwise the log goes under a per-user data folder, which UserDataFolder
 * derives from the XDG_DATA_HOME and HOME values. The rest checks the helpers that feed that
 * choice: whether a folder is writable, how system program folders are told from portable ones
 * (including other spellings of a path and symlinks), and how MakeFolderOf creates the log's
 * parent folders and reports failures through FileResult.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "output/DefaultPacketLogPath.h"
#include "support/TempFolder.h"

namespace pelorin {
namespace {

using test::TempFolder;

// One placement row. name becomes the gtest parameter name. xdgDataHome and home stand for
// environment values, with nullopt meaning unset. packetLog is the expected path, and an empty
// string means no location can be chosen.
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
    // The data folder is derived first and then passed in, so each row checks both functions
    // together. For example, "/data/" with a trailing slash is expected to give
    // "/data/pelorin-telemetry/packet.txt" with no doubled slash.
    const std::string dataFolder = UserDataFolder({c.xdgDataHome, c.home});
    EXPECT_EQ(DefaultPacketLogPath(c.programFolder, c.programFolderWritable, dataFolder), c.packetLog);
}

// "portableWithoutHome" shows that a writable program folder wins even when no data folder can be
// derived. The last row, with no XDG_DATA_HOME and an empty HOME, expects an empty path.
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

// A real temporary folder is writable. A regular file (Write returns its path) is not, and neither
// is a path that does not exist.
TEST(PacketLogFolderTest, OnlyAFolderTheProcessMayWriteIsWritable) {
    TempFolder folder;
    EXPECT_TRUE(IsWritableFolder(folder.Path().string()));
    EXPECT_FALSE(IsWritableFolder(folder.Write("file", "x")));
    EXPECT_FALSE(IsWritableFolder(folder.File("missing")));
}

// One program-folder spelling and whether it should count as a system folder.
struct ProgramFolderCase {
    const char* folder;
    bool system;
};

// Where programs are installed, however the path is spelled, against
// folders a portable copy may be unpacked in.
constexpr ProgramFolderCase kProgramFolders[] = {
    {"/usr", true},
    {"/usr/bin", true},
    {"/usr/sbin", true},
    {"/usr/local/bin", true},
    {"/usr/local/sbin", true},
    {"/usr/games", true},
    {"/usr/lib/pelorin-telemetry", true},
    {"/bin", true},
    {"/sbin", true},
    {"/sbin/", true},
    {"/usr/sbin/", true},
    {"//usr/sbin", true},
    {"/usr/bin/.", true},
    {"/usr/bin/../../sbin", true},
    {"/bin/pelorin", true},
    {"/sbin/pelorin", true},
    {"/opt/pelorin/bin", true},
    {"/opt/pelorin/sbin/", true},
    {"/opt/pelorin", false},
    {"/opt/pelorin/portable", false},
    {"/opt", false},
    {"/home/u/pelorin", false},
    {"/home/u/usr/bin", false},
    {"/usrlocal/bin", false},
    {"/binaries", false},
    {"/tmp/sbin", false},
    {"/", false},
    {"pelorin/bin", false},
    {"", false},
};

// The table expects paths to be judged after normalising: "//usr/sbin", "/usr/bin/." and
// "/usr/bin/../../sbin" all count as system. Lookalikes such as "/usrlocal/bin", "/home/u/usr/bin"
// and "/tmp/sbin" do not, and neither do "/", relative paths or the empty string.
TEST(PacketLogFolderTest, TheSystemsProgramFoldersAreNeverAPortableCopysEvenForRoot) {
    TempFolder folder;
    EXPECT_TRUE(IsPortableProgramFolder(folder.Path().string()));
    EXPECT_FALSE(IsPortableProgramFolder(folder.File("missing")));
    for (const ProgramFolderCase& c : kProgramFolders) {
        EXPECT_EQ(IsSystemProgramFolder(c.folder), c.system) << c.folder;
        // Root may write these, and a tool run by root from cron must still not log into them.
        if (c.system) {
            EXPECT_FALSE(IsPortableProgramFolder(c.folder)) << c.folder;
        }
    }
    for (const char* system : {"/usr/bin", "/usr/local/bin", "/bin", "/usr", "/sbin", "/usr/sbin", "/sbin/"}) {
        EXPECT_FALSE(IsPortableProgramFolder(system)) << system;
    }
    // A link to a system folder leads into it: the program found there is installed.
    const std::filesystem::path link = folder.Path() / "sbin-link";
    // A symlink inside a portable temp folder that points at /usr/sbin must still count as not
    // portable, so the link is expected to be followed before the folder is judged.
    std::filesystem::create_directory_symlink("/usr/sbin", link);
    EXPECT_FALSE(IsPortableProgramFolder(link.string()));
    std::filesystem::create_directory(folder.Path() / "copy");
    // A link to an ordinary folder stays portable, so being a link does not by itself rule a
    // folder out.
    std::filesystem::create_directory_symlink(folder.Path() / "copy", folder.Path() / "copy-link");
    EXPECT_TRUE(IsPortableProgramFolder((folder.Path() / "copy-link").string()));
}

// MakeFolderOf creates every missing folder above the log but not the log file itself. Calling it
// again when the folders already exist still succeeds.
TEST(PacketLogFolderTest, TheLogsFolderIsMadeWithTheFoldersAboveIt) {
    TempFolder folder;
    const std::string log = folder.File("data/pelorin-telemetry/packet.txt");
    EXPECT_TRUE(MakeFolderOf(log).Ok());
    EXPECT_TRUE(std::filesystem::is_directory(folder.File("data/pelorin-telemetry")));
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_TRUE(MakeFolderOf(log).Ok()) << "a folder that is there already";

    const std::string underAFile = folder.Write("file", "x") + "/pelorin-telemetry/packet.txt";
    // Under a regular file the expected failure is ENOTDIR. path names the first folder that could
    // not be made ("file/pelorin-telemetry"), not the log's full path.
    const FileResult failure = MakeFolderOf(underAFile);
    EXPECT_EQ(failure.code, ENOTDIR);
    EXPECT_EQ(failure.path, folder.File("file/pelorin-telemetry"));
}

}  // namespace
}  // namespace pelorin
