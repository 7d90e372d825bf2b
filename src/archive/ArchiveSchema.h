#pragma once

#include <cstdint>

namespace pelorin {

// The version of the archive's tables this program writes. An archive of a
// newer version is refused; an older one is brought up to this one in one
// transaction when opened for writing (ArchiveMigration: one step a
// version; version 3 is one more step), and read as it is when opened to
// read. A new archive is made as version 1 and taken through every step.
inline constexpr std::int64_t kArchiveSchemaVersion = 3;

// The tables, the same in SQLite and PostgreSQL (integers are 8 bytes,
// blobs bytea there). Version 1's are made from one description
// (ArchiveTables); archives of earlier releases keep their tables as made (on
// SQLite sync_cursors.peer may be NULL, on PostgreSQL archive_state has no
// CHECK and sync_cursors.peer is UNIQUE rather than the key). docs/man/
// pelorin-archive.5 tells the same to whoever reads the tables:
//   archive_schema(version)
//   archive_state(id = 1 (CHECK), next_record, hash_key0, hash_key1, hash_check, archive_id)
//       next_record: the number the next decoded record gets; the hash keys
//       are drawn at random when the archive is made (see frames.hash);
//       hash_check: a checksum of the keys (SQLite only; an archive of an
//       earlier release lacks the column until its first add writes it).
//       archive_id: 16 random bytes as 32 hexadecimal digits, drawn when the
//       archive is made or upgraded to version 2: who the archive is to the
//       syncs of others (version 2).
// An SQLite archive carries kArchiveApplicationId in its header.
//   stations(id, name UNIQUE)            who received: a station or observer
//   origins(id, kind, name, UNIQUE(kind, name))
//       kind: ReceptionOrigin's number; name: the file name or link address
//   frames(id, hash, probe, bytes, telemetry, time_ms, record, UNIQUE(hash, probe)),
//       index frames_by_time(time_ms, id) (version 2)
//       bytes from the AX.25 addresses on; hash: ArchiveFrameKey of the
//       SipHash of the bytes with the archive's keys; probe: 0, or the next free one where two
//       different frames share a hash; time_ms: the time RecordTimeOf gives
//       its receptions (NULL: none has one); record: the record number of a decoded
//       telemetry frame (NULL for other frames)
//   receptions(seq, frame, station, time_ms, origin, UNIQUE(frame, station, time_ms))
//       seq: the order receptions were added, which a sync follows;
//       time_ms: kNoArchiveTime where the input had no time; a row of frame 0
//       keeps the highest seq where a forget took the last ones out
//   record_blocks(block, count, min_time, max_time, times, frames)
//       RecordBlock::kCapacity records a block, by record number; times: an
//       array of 8-byte little-endian numbers, one per record; frames: the
//       records' frame ids as RecordBlock::EncodeFrameIds writes them; a record
//       taken out (MissionArchive::Forget) keeps its slot, at kRemovedRecordTime
//   channel_blocks(key, vals)
//       key: ChannelBlockKey(channel, block); vals: the block's values of
//       one channel as ValueBlockCodec stores them (version 3; up to
//       version 2, 8-byte little-endian doubles)
//   staged_records(record, frame, time_ms, vals)
//       the records of the last, unfilled block, a row each, until the block
//       is full and written whole (version 3); vals: the record's 63 values,
//       8-byte little-endian doubles
//   peer_cursors(peer_id, direction, peer_name, position, PRIMARY KEY(peer_id, direction))
//       how far a sync to ("to") or from ("from") the archive whose id is
//       peer_id got, in the sending side's seq; peer_name (an SQLite file's
//       whole path, a server's address) tells a peer remade at the same
//       address (version 2)
//   sync_cursors(peer PRIMARY KEY, position)
//       version 1's cursors, by the peer's name as typed: kept by the
//       upgrade, read by no sync (a name cannot tell which archive it was)

}  // namespace pelorin
