#pragma once

#include <cstdint>

namespace pelorin {

// The version of the archive's tables this program writes. An archive of a
// newer version is refused; an older one is brought up to this one in one
// transaction when opened for writing.
inline constexpr std::int64_t kArchiveSchemaVersion = 2;

// The tables, the same in SQLite and PostgreSQL (integers are 8 bytes,
// blobs bytea there):
//   archive_schema(version)
//   archive_state(id = 1, next_record, hash_key0, hash_key1, hash_check)
//       next_record: the number the next decoded record gets; the hash keys
//       are drawn at random when the archive is made (see frames.hash);
//       hash_check: a checksum of the keys (SQLite only; an archive of an
//       earlier release lacks the column until its first add writes it).
// An SQLite archive carries kArchiveApplicationId in its header.
//   stations(id, name UNIQUE)            who received: a station or observer
//   origins(id, kind, name, UNIQUE(kind, name))
//       kind: ReceptionOrigin's number; name: the file name or link address
//   frames(id, hash, probe, bytes, telemetry, time_ms, record, UNIQUE(hash, probe))
//       bytes from the AX.25 addresses on; hash: ArchiveFrameKey of the
//       SipHash of the bytes with the archive's keys; probe: 0, or the next free one where two
//       different frames share a hash; time_ms: the earliest reception with
//       a time (NULL: none has one); record: the record number of a decoded
//       telemetry frame (NULL for other frames)
//   receptions(seq, frame, station, time_ms, origin, UNIQUE(frame, station, time_ms))
//       seq: the order receptions were added, which a sync follows;
//       time_ms: kNoArchiveTime where the input had no time
//   record_blocks(block, count, min_time, max_time, times, frames)
//       RecordBlock::kCapacity records a block, by record number; times: an
//       array of 8-byte little-endian numbers, one per record; frames: the
//       records' frame ids as RecordBlock::EncodeFrameIds writes them
//   channel_blocks(key, vals)
//       key: ChannelBlockKey(channel, block); vals: the block's values of
//       one channel, 8-byte little-endian doubles
//   sync_cursors(peer UNIQUE, position)
//       how far a sync to (or from) a peer got, in the sending side's seq

}  // namespace pelorin
