/*
 * Checks the telemetry core's fixed tables and buffers: the channel table's names, units and
 * display kinds, how the record store, frame buffer and channel table answer positions outside
 * their range, how the store keeps and reuses entries up to its capacity, how the frame buffer
 * keeps at most 512 bytes of a frame while counting all of it, and which frame positions the
 * channel decoder reads. Each test builds its own objects, so no state passes from one test to the
 * next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "telemetry/ChannelTable.h"
#include "telemetry/ChannelValues.h"
#include "telemetry/FrameBuffer.h"
#include "telemetry/RecordStore.h"

namespace pelorin {
namespace {

// Entries are pinned by index, so a reordered or renamed table fails here; the count is asserted
// first, so every index used below 63 is in range.
TEST(ChannelTableTest, HoldsTheSixtyThreeChannelsAsNamed) {
    const auto& channels = ChannelTable::Entries();
    ASSERT_EQ(channels.size(), 63u);
    EXPECT_EQ(channels[0].name, "OBC Time");
    EXPECT_EQ(channels[33].name, "Quaternion 1_1");
    EXPECT_EQ(channels[37].name, "Quaternion 2_1");
    EXPECT_EQ(channels[48].name, "Quaternion 4_4");
    EXPECT_EQ(channels[62].name, "Accel. Norm");
    EXPECT_EQ(channels[20].name, "Panel -Y Curr");
    EXPECT_EQ(channels[52].name, "mean B DOT 1");
    EXPECT_EQ(channels[23].unit, "C");
    EXPECT_EQ(channels[61].unit, "10e-5");
    EXPECT_EQ(channels[49].unit, "rad/s");
    EXPECT_EQ(channels[3].kind, DisplayKind::AdcsStatus);
    EXPECT_EQ(channels[4].kind, DisplayKind::OperatingMode);
    EXPECT_EQ(channels[31].kind, DisplayKind::MagnetorquerPolarity);
    // Counts the channels shown with two decimals; the expected 25 is the sum of the three index
    // runs named in the comment below.
    int twoDecimalChannels = 0;
    for (const ChannelInfo& channel : channels) {
        twoDecimalChannels += channel.kind == DisplayKind::TwoDecimals ? 1 : 0;
    }
    // Channels 6 to 14, 17 to 29 and 58 to 60.
    EXPECT_EQ(twoDecimalChannels, 9 + 13 + 3);
}

// Store positions are 1-based: 0, negatives, an empty position (2, as only one record was
// appended) and anything from kCapacity upward all read as an empty record with no stamp and zero
// values.
TEST(OutOfRangeTest, EveryTableReadsEmptyOutsideItsPositions) {
    auto store = std::make_unique<RecordStore>();
    TelemetryRecord& first = *store->Append();
    first.Timestamp = "2026-04-21 10:30:00";
    first.Values.fill(7);
    for (const std::int32_t position : {0, -1, 2, RecordStore::kCapacity, RecordStore::kCapacity + 1}) {
        EXPECT_EQ(store->At(position).Timestamp, "") << position;
        EXPECT_EQ(store->At(position).Values[0], 0) << position;
    }
    EXPECT_EQ(store->At(1).Values[0], 7);

    FrameBuffer buffer;
    // The frame buffer is 1-based as well: after a full frame of 0xAA, At(kSize) is its last byte
    // while 0 and kSize + 1 read 0.
    buffer.Store(std::vector<std::uint8_t>(FrameBuffer::kSize, 0xAA));
    EXPECT_EQ(buffer.At(0), 0);
    EXPECT_EQ(buffer.At(FrameBuffer::kSize + 1), 0);
    EXPECT_EQ(buffer.At(FrameBuffer::kSize), 0xAA);

    // Past the last channel the table answers with an entry whose name is empty; kChannelCount - 1
    // is the last real one.
    EXPECT_EQ(ChannelTable::At(kChannelCount).name, "");
    EXPECT_EQ(ChannelTable::At(kChannelCount - 1).name, "Accel. Norm");
}

TEST(ChannelTableTest, AttitudeChannelsAreIdleWhileTheAttitudeControlIsOff) {
    EXPECT_EQ(ChannelTable::At(ChannelTable::kAdcsStatusChannel).name, "Status ADCS");
    EXPECT_EQ(ChannelTable::At(ChannelTable::kFirstAttitudeChannel).name, "Quaternion 1_1");
    // Channels 33 to 62 count as idle when the ADCS status value is 0; channel 32 lies before the
    // first attitude channel, and a status of 1 makes no channel idle.
    EXPECT_TRUE(ChannelTable::IsIdleAttitudeChannel(33, 0));
    EXPECT_TRUE(ChannelTable::IsIdleAttitudeChannel(62, 0));
    EXPECT_FALSE(ChannelTable::IsIdleAttitudeChannel(32, 0));
    EXPECT_FALSE(ChannelTable::IsIdleAttitudeChannel(33, 1));
}

// Reset only sets the count to zero: entries above the new count keep their old contents, and At
// still reads them (positions 4 and 50 below), so RecordCount, not At, tells which records are
// live.
TEST(RecordStoreTest, ResetKeepsEntriesAndAppendOverwritesInFull) {
    RecordStore store;
    for (int i = 1; i <= 50; ++i) {
        TelemetryRecord& record = *store.Append();
        record.Timestamp = "old";
        record.Values.fill(i);
    }
    store.Reset();
    EXPECT_EQ(store.RecordCount(), 0);
    for (int i = 1; i <= 3; ++i) {
        TelemetryRecord& record = *store.Append();
        record.Timestamp = "new";
        record.Values.fill(-i);
    }
    EXPECT_EQ(store.RecordCount(), 3);
    EXPECT_EQ(store.At(3).Timestamp, "new");
    EXPECT_EQ(store.At(3).Values[62], -3);
    EXPECT_EQ(store.At(4).Timestamp, "old");
    EXPECT_EQ(store.At(50).Values[0], 50);
}

// Append returns nullptr once the store holds kCapacity (10000) records, and the refused call does
// not change the count.
TEST(RecordStoreTest, RefusesTheRecordAfterTheTenThousandth) {
    RecordStore store;
    for (int i = 0; i < RecordStore::kCapacity; ++i) {
        ASSERT_NE(store.Append(), nullptr);
    }
    EXPECT_TRUE(store.IsFull());
    EXPECT_EQ(store.Append(), nullptr);
    EXPECT_EQ(store.RecordCount(), 10000);
}

// A pointer returned by Append stays equal to &At(n) while later appends fill the store, and after
// Reset the first Append hands back the very first entry again.
TEST(RecordStoreTest, AnEntryStaysWhereItWasMadeAsTheStoreFills) {
    // Entries are never moved: filling the store copies nothing, and a
    // record shown stays valid while records come.
    RecordStore store;
    const TelemetryRecord* first = store.Append();
    const TelemetryRecord* hundredth = nullptr;
    for (int i = 2; i <= RecordStore::kCapacity; ++i) {
        const TelemetryRecord* entry = store.Append();
        if (i == 100) hundredth = entry;
    }
    EXPECT_EQ(&store.At(1), first);
    EXPECT_EQ(&store.At(100), hundredth);
    store.Reset();
    EXPECT_EQ(store.Append(), first);
}

// A shorter frame overwrites only its own 20 bytes: positions 21 to 120 keep the 120-byte frame
// before it, 121 was never written and reads 0, and FrameLength gives the newest frame's length.
TEST(FrameBufferTest, ShortFrameLeavesHigherPositionsOfOlderFrame) {
    FrameBuffer buffer;
    EXPECT_EQ(buffer.At(1), 0);
    buffer.Store(std::vector<std::uint8_t>(120, 0xAA));
    buffer.Store(std::vector<std::uint8_t>(20, 0x11));
    EXPECT_EQ(buffer.FrameLength(), 20u);
    EXPECT_EQ(buffer.At(20), 0x11);
    EXPECT_EQ(buffer.At(21), 0xAA);
    EXPECT_EQ(buffer.At(120), 0xAA);
    EXPECT_EQ(buffer.At(121), 0);
}

// Byte i holds i cast to uint8, so position 512 holds the byte of index 511 (511 cast to uint8 is
// 255); nothing is stored past 512, while FrameLength still reports all 700 bytes.
TEST(FrameBufferTest, LongFrameStoresFirst512BytesAndCountsAll) {
    FrameBuffer buffer;
    std::vector<std::uint8_t> frame(700);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
    buffer.Store(frame);
    EXPECT_EQ(buffer.FrameLength(), 700u);
    EXPECT_EQ(buffer.At(512), static_cast<std::uint8_t>(511));
    EXPECT_EQ(buffer.At(513), 0);
    EXPECT_EQ(buffer.StoredFrame().size(), 512u);
}

// Finds the positions the decoder reads by flipping one byte at a time (XOR 0xFF changes every
// bit) and seeing whether any decoded value changes; position * 7 fills the baseline with varied
// bytes.
TEST(ChannelValuesTest, ChannelsAreReadFromPositions18To100Only) {
    FrameBuffer buffer;
    for (std::size_t position = 1; position <= FrameBuffer::kSize; ++position) {
        buffer.Set(position, static_cast<std::uint8_t>(position * 7));
    }
    const auto before = DecodeChannelValues(buffer);
    std::vector<std::size_t> read;
    for (std::size_t position = 1; position <= FrameBuffer::kSize; ++position) {
        // A fresh copy for each probe, so only one byte differs from the baseline at a time.
        FrameBuffer changed = buffer;
        changed.Set(position, static_cast<std::uint8_t>(buffer.At(position) ^ 0xFF));
        if (DecodeChannelValues(changed) != before) read.push_back(position);
    }
    std::vector<std::size_t> expected;
    for (std::size_t position = 18; position <= 100; ++position) {
        if (position != 25 && position != 26) expected.push_back(position);
    }
    // Positions 18 to 100 are read except 25 and 26, and the last position read must equal
    // kLastChannelPosition.
    EXPECT_EQ(read, expected);
    EXPECT_EQ(read.back(), kLastChannelPosition);
}

}  // namespace
}  // namespace pelorin
