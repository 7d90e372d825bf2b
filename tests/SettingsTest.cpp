/*
 * Tests ParseSettings, which applies key=value lines over the defaults it is given, and
 * LoadSettings, which keeps those defaults when the file is missing. It also checks that
 * ComputeChannelStatistics covers only the records in a 1-based range and returns nothing when the
 * range holds no record.
 */
#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include "telemetry/ChannelStatistics.h"
#include "telemetry/Settings.h"

namespace pelorin {
namespace {

struct SettingsCase {
    const char* what;
    const char* text;
    const char* imagePath;
    bool showSnapshotButton;
};

class ParseSettingsTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(ParseSettingsTest, AppliesTheLines) {
    // The defaults passed in stay unless a line overrides them.
    const Settings settings = ParseSettings(GetParam().text, Settings{"/opt/pelorin/", true});
    EXPECT_EQ(settings.imagePath, GetParam().imagePath) << GetParam().what;
    EXPECT_EQ(settings.showSnapshotButton, GetParam().showSnapshotButton) << GetParam().what;
}

// Keys and yes/no values ignore case, but a path keeps its case and loses surrounding spaces. A
// '#' starts a comment even after a space. CR, LF and CRLF all end lines. A line without '=' or
// with an unknown key changes nothing. The value runs from the first '=', and the last line wins.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseSettingsTest,
    testing::Values(SettingsCase{"empty file", "", "/opt/pelorin/", true},
                    SettingsCase{"spaced no", "screenshot = no\r\n", "/opt/pelorin/", false},
                    SettingsCase{"mixed-case yes", "SCREENSHOT=no\r\nscreenshot=Yes\r\n", "/opt/pelorin/", true},
                    SettingsCase{"path keeps its case", "image_path = /home/Op/Pics/ \r\n", "/home/Op/Pics/", true},
                    SettingsCase{"comment", "#IMAGE_PATH=x\r\n#SCREENSHOT=NO", "/opt/pelorin/", true},
                    SettingsCase{"space before #", " #SCREENSHOT=NO\r\n", "/opt/pelorin/", true},
                    SettingsCase{"LF lines", "SCREENSHOT=NO\nIMAGE_PATH=/a/\n", "/a/", false},
                    SettingsCase{"CR lines", "SCREENSHOT=NO\rIMAGE_PATH=/b/\r", "/b/", false},
                    SettingsCase{"no equals sign", "SCREENSHOT\r\nIMAGE_PATH\r\n", "/opt/pelorin/", true},
                    SettingsCase{"unknown key", "COLOUR=RED\r\n", "/opt/pelorin/", true},
                    SettingsCase{"value with =", "IMAGE_PATH=/x=y/\r\n", "/x=y/", true},
                    SettingsCase{"last line wins", "IMAGE_PATH=/1/\r\nIMAGE_PATH=/2/", "/2/", true}));

TEST(LoadSettingsTest, MissingFileKeepsTheDefaults) {
    test::TempFolder folder;
    const Settings settings = LoadSettings(folder.File("conf.ini"), Settings{"/d/", true});
    EXPECT_EQ(settings.imagePath, "/d/");
    EXPECT_TRUE(settings.showSnapshotButton);
    folder.Write("conf.ini", "SCREENSHOT=NO\r\n");
    EXPECT_FALSE(LoadSettings(folder.File("conf.ini"), Settings{"/d/", true}).showSnapshotButton);
}

TEST(ChannelStatisticsTest, CoversTheRecordsInRangeOnly) {
    RecordStore store;
    for (const double value : {4.0, 1.0, 7.0, 100.0}) store.Append()->Values[6] = value;
    // The range -5 to 99 is clipped to records 1 to 4, so the mean is (4 + 1 + 7 + 100) / 4 = 28.
    const auto all = ComputeChannelStatistics(store, 6, -5, 99);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->first, 1);
    EXPECT_EQ(all->last, 4);
    EXPECT_DOUBLE_EQ(all->mean, 28);
    // Records 2 and 3 hold 1 and 7, giving a minimum of 1, a maximum of 7 and a mean of 4. Records
    // 5 to 9 do not exist, so that range gives no result, and neither does an emptied store.
    const auto middle = ComputeChannelStatistics(store, 6, 2, 3);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->minimum, 1);
    EXPECT_EQ(middle->maximum, 7);
    EXPECT_DOUBLE_EQ(middle->mean, 4);
    EXPECT_FALSE(ComputeChannelStatistics(store, 6, 5, 9));
    store.Reset();
    EXPECT_FALSE(ComputeChannelStatistics(store, 6, 1, 4));
}

}  // namespace
}  // namespace pelorin
