/*
 * Decodes raw bytes as GUID, snowflake, OLE-date and SYSTEMTIME timestamps, and records each one
 * that gives a valid FILETIME inside a window. Each public recorder can first empty the hit map
 * when clear_first is set, then copies its value out of the caller's memory. It converts the value
 * to a FILETIME with a kind-specific routine and ends in a shared window check that emplaces a
 * time_hit keyed by the value's offset. A recorder returns true only when it recorded a hit.
 */
#include "time/time_hit_recorders.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "time/kq_time.h"
#include "time/time_conversions.h"

namespace kq {

namespace {

constexpr int recorder_guid_size = 16;
constexpr int recorder_value_size = 8;
constexpr std::size_t recorder_systemtime_size = 16;

struct window {
    int64 min;
    int64 max;
};

// The uint64 bounds are cast directly to int64, so the window is compared in signed FILETIME
// terms.
window signed_window(uint64 min, uint64 max) {
    return {static_cast<int64>(min), static_cast<int64>(max)};
}

// The shared tail of the recorders: the FILETIME as a moment of kind 1, tested against the
// window, recorded with the value's bytes in data order.
bool record_if_in_window(time_hit_map& hits, int64 filetime, const uint8* value_bytes, int size,
                         type_time kind, window w, uint64 offset) {
    const time moment(filetime, tt_filetime);
    // A FILETIME the time class rejects is refused, even inside the window. Both ends of the
    // window are inclusive.
    if (!moment.is_valid || filetime < w.min || filetime > w.max) {
        return false;
    }
    hits.emplace(offset,
                 time_hit(value_bytes, static_cast<uint64>(filetime), offset, kind, true, size));
    return true;
}

// Reads the sixteen bytes as a GUID first. Only when that fails are they decoded as a 16-byte
// record instead.
bool guid_filetime(const std::array<uint8, recorder_guid_size>& bytes, int64& filetime) {
    uint16 clock_sequence = 0;
    byte_array node;
    if (guid_to_filetime(filetime, clock_sequence, node, bytes)) {
        return true;
    }
    uint64 stored = 0;
    int32 first = 0;
    int32 second = 0;
    if (!record16_to_filetime(stored, first, second, bytes)) {
        return false;
    }
    filetime = static_cast<int64>(stored);
    return true;
}

bool record_systemtime(time_hit_map& hits, const byte_array& bytes, uint64 latest, uint64 earliest,
                       uint64 offset) {
    time moment;
    if (!moment.set_from_bytes(bytes, 0, tt_systemtime)) {
        return false;
    }
    const auto filetime = static_cast<uint64>(moment.filetime);
    // This window is compared unsigned, and the hit records eight bytes as its value.
    if (filetime < earliest || filetime > latest) {
        return false;
    }
    hits.emplace(
        offset, time_hit(bytes.data(), filetime, offset, tt_systemtime, true, recorder_value_size));
    return true;
}

// The common start of the recorders that read through a pointer: the map emptied when asked,
// then the value's bytes copied out (false for a null pointer).
template <std::size_t size>
bool take_value(time_hit_map& hits, bool clear_first, const void* source,
                std::array<uint8, size>& bytes) {
    // The map is cleared before the null check, so a null source with clear_first set still
    // empties it.
    if (clear_first) {
        hits.clear();
    }
    if (source == nullptr) {
        return false;
    }
    std::memcpy(bytes.data(), source, bytes.size());
    return true;
}

}  // namespace

bool record_guid_hit(time_hit_map& hits, const uint8* bytes, uint64 max, uint64 min, uint64 offset,
                     bool clear_first) {
    std::array<uint8, recorder_guid_size> guid{};
    int64 filetime = 0;
    return take_value(hits, clear_first, bytes, guid) && guid_filetime(guid, filetime) &&
           record_if_in_window(hits, filetime, guid.data(), recorder_guid_size, tt_guid,
                               signed_window(min, max), offset);
}

bool record_snowflake_hit(time_hit_map& hits, const uint64* value, uint64 max, uint64 min,
                          uint64 offset, bool clear_first) {
    std::array<uint8, recorder_value_size> bytes{};
    if (!take_value(hits, clear_first, value, bytes)) {
        return false;
    }
    uint64 id = 0;
    // Builds the id from the bytes with index 0 as the least significant byte. The id is therefore
    // read little-endian whatever the host order is.
    for (std::size_t i = bytes.size(); i > 0; --i) {
        id = (id << 8) | bytes.at(i - 1);
    }
    int64 filetime = 0;
    return snowflake_to_filetime(static_cast<int64>(id), filetime) &&
           record_if_in_window(hits, filetime, bytes.data(), recorder_value_size, tt_snowflake,
                               signed_window(min, max), offset);
}

bool record_ole_hit(time_hit_map& hits, double value, uint64 max, uint64 min, uint64 offset,
                    bool clear_first) {
    // Clearing comes first here as well, so an invalid double with clear_first set still empties
    // the map.
    if (clear_first) {
        hits.clear();
    }
    const time days(value, tt_ole);
    if (!days.is_valid) {
        return false;
    }
    std::array<uint8, recorder_value_size> bytes{};
    // The double's own memory bytes are stored as the hit's raw value.
    std::memcpy(bytes.data(), &value, bytes.size());
    return record_if_in_window(hits, days.filetime, bytes.data(), recorder_value_size, tt_ole,
                               signed_window(min, max), offset);
}

bool scan_systemtime16(time_hit_map& hits, const uint8* data, uint64 latest, uint64 earliest,
                       uint64 offset, bool clear_first) {
    std::array<uint8, recorder_systemtime_size> record{};
    if (!take_value(hits, clear_first, data, record)) {
        return false;
    }
    byte_array bytes(record.begin(), record.end());
    // The record is tried as stored and then byte-reversed. Both tries use the same offset, so one
    // position can yield two hits, and the result is true if either try records one.
    const bool forward = record_systemtime(hits, bytes, latest, earliest, offset);
    std::reverse(bytes.begin(), bytes.end());
    const bool backward = record_systemtime(hits, bytes, latest, earliest, offset);
    return forward || backward;
}

}  // namespace kq
