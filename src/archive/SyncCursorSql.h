#pragma once

namespace pelorin {

// The statements of the archive's id and sync cursors, the same for both
// back ends (the tables are in ArchiveSchema.h).
inline constexpr const char* kReadArchiveIdSql = "SELECT archive_id FROM archive_state WHERE id = 1";
inline constexpr const char* kHighestPositionSql = "SELECT coalesce(max(seq), 0) FROM receptions";
// Where a forget took the last receptions out, a row of no frame (0) and no
// station keeps the highest position: a peer whose sync got past it is told
// no "ends before" and, in SQLite, which numbers a new row one above the
// highest there is, the positions are never given again. No read joins it
// to a frame. $1 the position, $2 kNoArchiveTime.
inline constexpr const char* kDropPositionKeeperSql = "DELETE FROM receptions WHERE frame = 0";
inline constexpr const char* kKeepPositionSql =
    "INSERT INTO receptions (seq, frame, station, time_ms, origin) VALUES ($1, 0, 0, $2, 0)";
// $1 peer_id, $2 direction.
inline constexpr const char* kFindPeerCursorSql =
    "SELECT position FROM peer_cursors WHERE peer_id = $1 AND direction = $2";
// $1 direction, $2 peer_name: a cursor of that name (of another id where none of the peer's id is).
inline constexpr const char* kCountNamedCursorsSql =
    "SELECT count(*) FROM peer_cursors WHERE direction = $1 AND peer_name = $2";
// $1 direction, $2 peer_name, $3 peer_id.
inline constexpr const char* kDropOtherPeerCursorsSql =
    "DELETE FROM peer_cursors WHERE direction = $1 AND peer_name = $2 AND peer_id <> $3";
// $1 peer_id, $2 direction, $3 peer_name, $4 position.
inline constexpr const char* kSavePeerCursorSql =
    "INSERT INTO peer_cursors (peer_id, direction, peer_name, position) VALUES ($1, $2, $3, $4)"
    " ON CONFLICT (peer_id, direction) DO UPDATE SET peer_name = excluded.peer_name, position = excluded.position";

}  // namespace pelorin
