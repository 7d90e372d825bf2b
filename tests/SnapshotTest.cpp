#include <gtest/gtest.h>

#include <set>

#include "output/IndexedImage.h"
#include "output/SnapshotPath.h"
#include "support/TempFolder.h"

namespace pelorin {
namespace {

struct SnapshotNameCase {
    const char* imagePath;
    const char* capture;
    const char* bmp;
    const char* png;
};

class SnapshotFileNamesTest : public testing::TestWithParam<SnapshotNameCase> {};

TEST_P(SnapshotFileNamesTest, NamesThePictureAfterTheCapture) {
    const SnapshotPaths paths = SnapshotFileNames(GetParam().imagePath, GetParam().capture);
    EXPECT_EQ(paths.bmp, GetParam().bmp);
    EXPECT_EQ(paths.png, GetParam().png);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SnapshotFileNamesTest,
    testing::Values(SnapshotNameCase{"/snap/", "/caps/pass1.kss", "/snap/pass1.bmp", "/snap/pass1.png"},
                    SnapshotNameCase{"/kss.log/", "/caps/pass1.log", "/kss.log/pass1.bmp", "/kss.log/pass1.png"},
                    SnapshotNameCase{"/snap/", "/caps/PASS1.KSS", "/snap/PASS1.bmp", "/snap/PASS1.png"},
                    SnapshotNameCase{"/snap/", "/caps/pass1.txt", "/snap/pass1.txt.bmp", "/snap/pass1.txt.png"},
                    SnapshotNameCase{"/caps/", "/caps/pass1", "/caps/pass1.bmp", "/caps/pass1.png"},
                    SnapshotNameCase{"/snap/", "", "/snap/snapshot.bmp", "/snap/snapshot.png"},
                    SnapshotNameCase{"/snap/pic-", "/caps/a.kss", "/snap/pic-a.bmp", "/snap/pic-a.png"}));

TEST(SnapshotFileNamesTest, AnExistingFolderNamedWithoutItsSlashIsThatFolder) {
    const test::TempFolder folder;
    std::filesystem::create_directory(folder.Path() / "snaps");
    folder.Write("shots", "a file, not a folder");
    const std::string base = folder.Path().string();
    const struct {
        std::string imagePath;
        std::string png;
    } cases[] = {
        {base + "/snaps", base + "/snaps/pass1.png"},
        {base + "/snaps/", base + "/snaps/pass1.png"},
        // Not a folder: a prefix of the names, as written.
        {base + "/shots", base + "/shotspass1.png"},
        {base + "/pic-", base + "/pic-pass1.png"},
    };
    for (const auto& one : cases) {
        const SnapshotPaths paths = SnapshotFileNames(one.imagePath, "/caps/pass1.kss");
        EXPECT_EQ(paths.png, one.png) << one.imagePath;
        EXPECT_EQ(paths.bmp.substr(0, paths.bmp.size() - 4), one.png.substr(0, one.png.size() - 4)) << one.imagePath;
    }
}

TEST(QuantizeTo256ColoursTest, KeepsFewColoursExactlyWithTheTransparentOneFirst) {
    const std::vector<std::uint32_t> pixels{0x000000, 0xF0F0F0, 0xFF0000, 0xF0F0F0, 0x000000, 0xF0F0F0};
    const IndexedImage image = QuantizeTo256Colours(pixels, 0xF0F0F0);
    ASSERT_EQ(image.palette.size(), 3u);
    EXPECT_EQ(image.transparentIndex, 0);
    EXPECT_EQ(image.palette[0], 0xF0F0F0u);
    for (std::size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(image.palette[image.indices[i]], pixels[i]) << i;
}

TEST(QuantizeTo256ColoursTest, ManyColoursShareAPaletteOf256WithoutNewTransparency) {
    std::vector<std::uint32_t> pixels(1000, 0xF0F0F0);
    for (std::uint32_t i = 0; i < 4096; ++i) pixels.push_back(i * 4099u & 0xFFFFFF);
    pixels.push_back(0xF0F0EF);
    const IndexedImage image = QuantizeTo256Colours(pixels, 0xF0F0F0);
    EXPECT_EQ(image.palette.size(), 256u);
    EXPECT_EQ(image.transparentIndex, 0);
    EXPECT_EQ(image.indices.size(), pixels.size());
    std::set<std::uint8_t> transparentPixels;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (image.indices[i] == 0) transparentPixels.insert(static_cast<std::uint8_t>(pixels[i] == 0xF0F0F0));
    }
    // Only the exact background colour is see-through; its near twin is not.
    EXPECT_EQ(transparentPixels, std::set<std::uint8_t>{1});
}

TEST(QuantizeTo256ColoursTest, ImageWithoutTheColourHasNoTransparentIndex) {
    const IndexedImage image = QuantizeTo256Colours({0x123456, 0x654321}, 0xF0F0F0);
    EXPECT_EQ(image.transparentIndex, -1);
    EXPECT_EQ(image.palette.size(), 2u);
}

}  // namespace
}  // namespace pelorin
