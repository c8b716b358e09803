/*
 * Converts between NTP stamps (32-bit seconds since 1900 plus a 32-bit binary fraction) and
 * FILETIME or SYSTEMTIME values, and provides arithmetic and comparisons on the stamps. An
 * ntp_time holds both fields in network byte order. Every function that reads or changes a field
 * goes through net32 or ntp_to_host first, and writes the result back swapped. The boolean
 * converters reset their output before they can fail, so the value-returning wrappers give the
 * zero stamp on failure. The fill-byte helpers read and write the fraction's low-order bytes
 * directly through its memory image.
 */
#include "time/ntp_time.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace kq {

namespace {

// FILETIME ticks are 100 ns, so ten million of them make one second; this divides a FILETIME
// offset into NTP seconds and a tick remainder.
constexpr int64 ntp_ticks_per_second = 10000000;
// 1900-01-01 00:00:00 UTC, the NTP epoch, as a FILETIME.
constexpr int64 ntp_epoch_ticks = 94354848000000000;
// Scale between the 32-bit NTP fraction and one second.
constexpr double two_to_32 = 4294967296.0;
// The conversion from ticks keeps 28 bits of fraction and places them in the top 28 bits.
constexpr int fraction_bits_kept = 28;

// Host order to network order and back (the same swap both ways).
uint32 net32(uint32 value) {
    // The fields are stored big-endian, so a swap is needed only on little-endian hosts; on a
    // big-endian host the value passes through unchanged.
    if constexpr (std::endian::native == std::endian::little) {
        return __builtin_bswap32(value);
    }
    return value;
}

// Copies the word's bytes in memory order. For a stamp field kept in network order, index 0 is
// therefore the most significant byte.
std::array<uint8, 4> word_bytes(uint32 word) {
    std::array<uint8, 4> bytes{};
    std::memcpy(bytes.data(), &word, bytes.size());
    return bytes;
}

uint32 bytes_word(const std::array<uint8, 4>& bytes) {
    uint32 word = 0;
    std::memcpy(&word, bytes.data(), bytes.size());
    return word;
}

// Returns n when it lies in [low, high], otherwise fallback. Callers use different fallbacks, so
// an out-of-range n can mean one byte or all four.
int clamp_count(int n, int low, int high, int fallback) {
    return (n < low || n > high) ? fallback : n;
}

ntp_time make_stamp(uint32 seconds_host, uint32 fraction_host) {
    ntp_time out;
    out.seconds = net32(seconds_host);
    out.fraction = net32(fraction_host);
    return out;
}

// Joins the high and low halves into one 64-bit tick count. A null pair is the only failure.
bool pair_to_i64(const filetime_pair* filetime, int64& out) {
    if (filetime == nullptr) {
        return false;
    }
    out = static_cast<int64>((static_cast<uint64>(filetime->high) << 32) | filetime->low);
    return true;
}

// Fraction from a count of sub-second units (per_second of them in a second).
void set_fraction_units(ntp_time& stamp, uint32 value, uint64 per_second, uint32 fill,
                        int fill_bytes) {
    // Only the remainder below one second counts. For milliseconds, 500 gives (500 << 32) / 1000 =
    // 0x80000000, which is half a second.
    const uint64 units = value % per_second;
    stamp.fraction = net32(static_cast<uint32>((units << 32) / per_second));
    // After the fraction is computed, the low fill_bytes bytes of the network-order fraction are
    // overwritten with fill. For milliseconds this keeps only the top byte of the computed
    // fraction.
    ntp_set_fill_bytes(stamp, fill, fill_bytes, false);
}

}  // namespace

// Goes through a FILETIME, so this succeeds only when that conversion does.
bool try_systemtime_to_ntp(const _windows_systemtime& time, ntp_time& out) {
    return filetime_to_ntp(systemtime_to_filetime(time), out);
}

ntp_time systemtime_to_ntp(const _windows_systemtime& time) {
    ntp_time out;
    // A failed conversion leaves the zero stamp, which is the answer for "no stamp".
    static_cast<void>(try_systemtime_to_ntp(time, out));
    return out;
}

void systemtime_to_ntp(const _windows_systemtime& time, ntp_time& out) {
    out = systemtime_to_ntp(time);
}

bool filetime_to_ntp(int64 filetime, ntp_time& out) {
    out = ntp_time();
    // Before 1900 the seconds would be negative; an unsigned division would make garbage of
    // them rather than a stamp.
    if (filetime < ntp_epoch_ticks) {
        return false;
    }
    // Whole seconds are d / 10^7, truncated to 32 bits. A count past 2^32 seconds keeps only its
    // low 32 bits.
    const int64 d = filetime - ntp_epoch_ticks;
    const auto remainder = static_cast<uint64>(d % ntp_ticks_per_second);
    // Example: a tick remainder of 5,000,000 gives (5,000,000 << 28) / 10^7 = 2^27, and shifting
    // left by 4 gives 0x80000000, which is half a second. The low four bits of the fraction are
    // always zero.
    const uint64 fraction = ((remainder << fraction_bits_kept) / ntp_ticks_per_second)
                            << (32 - fraction_bits_kept);
    out = make_stamp(static_cast<uint32>(d / ntp_ticks_per_second), static_cast<uint32>(fraction));
    return true;
}

bool filetime_to_ntp(const filetime_pair* filetime, ntp_time& out) {
    int64 value = 0;
    // A null pair also leaves the zero stamp in out, the same as a pre-1900 FILETIME.
    if (!pair_to_i64(filetime, value)) {
        out = ntp_time();
        return false;
    }
    return filetime_to_ntp(value, out);
}

ntp_time filetime_to_ntp(int64 filetime) {
    ntp_time out;
    static_cast<void>(filetime_to_ntp(filetime, out));  // failure leaves the zero stamp
    return out;
}

ntp_time filetime_to_ntp(const filetime_pair* filetime) {
    ntp_time out;
    static_cast<void>(filetime_to_ntp(filetime, out));  // failure leaves the zero stamp
    return out;
}

bool ntp_to_filetime(ntp_time stamp, int64& filetime, int64& seconds_filetime,
                     double& fraction_ticks) {
    const ntp_time host = ntp_to_host(stamp);
    filetime = 0;
    // The seconds are read as unsigned, so every stamp maps to a moment from 1900 onward. The zero
    // stamp maps exactly to the epoch.
    seconds_filetime = static_cast<int64>(host.seconds) * ntp_ticks_per_second + ntp_epoch_ticks;
    // Example: a fraction of 0x80000000 gives 2^31 × 10^7 / 2^32 = 5,000,000 ticks. The fraction
    // is truncated toward zero before it is added, and fraction_ticks keeps the unrounded value
    // for callers that want it.
    fraction_ticks =
        static_cast<double>(host.fraction) * static_cast<double>(ntp_ticks_per_second) / two_to_32;
    filetime = seconds_filetime + static_cast<int64>(std::trunc(fraction_ticks));
    // Always succeeds: any pair of 32-bit fields yields a FILETIME.
    return true;
}

bool ntp_value_to_filetime(ntp_time stamp, int64& filetime) {
    filetime = 0;
    // The all-zero stamp is treated as "no stamp" here, so it is refused instead of being turned
    // into the epoch itself. Either field is nonzero in both byte orders exactly when it is
    // nonzero, so no swap is needed for this test.
    if (stamp.seconds == 0 && stamp.fraction == 0) {
        return false;
    }
    int64 seconds_filetime = 0;
    double fraction_ticks = 0.0;
    return ntp_to_filetime(stamp, filetime, seconds_filetime, fraction_ticks);
}

bool ntp_to_systemtime_ex(const ntp_time& stamp, systemtime_ex& out) {
    int64 filetime = 0;
    int64 seconds_filetime = 0;
    double fraction_ticks = 0.0;
    static_cast<void>(ntp_to_filetime(stamp, filetime, seconds_filetime, fraction_ticks));
    // Passes the whole-second FILETIME and the fractional ticks separately, so sub-tick precision
    // reaches the SYSTEMTIME conversion.
    return filetime_to_systemtime_frac(seconds_filetime, fraction_ticks, out);
}

double ntp_seconds_between(const ntp_time& a, const ntp_time& b) {
    const ntp_time ha = ntp_to_host(a);
    const ntp_time hb = ntp_to_host(b);
    const double xa =
        static_cast<double>(ha.seconds) + static_cast<double>(ha.fraction) / two_to_32;
    const double xb =
        static_cast<double>(hb.seconds) + static_cast<double>(hb.fraction) / two_to_32;
    // The result is unsigned, so the order of a and b does not matter. Both stamps become doubles
    // of seconds plus fraction before they are subtracted.
    return std::fabs(xa - xb);
}

bool ntp_less(const ntp_time& a, const ntp_time& b) {
    const ntp_time ha = ntp_to_host(a);
    const ntp_time hb = ntp_to_host(b);
    // Compares seconds first and uses the fraction only to break ties. Both stamps are swapped to
    // host order, so the comparison is numeric.
    return ha.seconds < hb.seconds || (ha.seconds == hb.seconds && ha.fraction < hb.fraction);
}

// Saturates at zero instead of wrapping when n exceeds the seconds. The fraction is left as it is.
ntp_time& ntp_subtract_seconds(ntp_time& stamp, uint32 n) {
    const uint32 seconds = net32(stamp.seconds);
    stamp.seconds = net32(n > seconds ? 0 : seconds - n);
    return stamp;
}

ntp_time ntp_divide(const ntp_time& stamp, uint32 n) {
    // Division by zero yields the zero stamp instead of trapping.
    if (n == 0) {
        return ntp_time();
    }
    const ntp_time host = ntp_to_host(stamp);
    // (s mod n) < n, so the carried value stays below n x 2^32 and the quotient in 32 bits.
    const uint64 carried = (static_cast<uint64>(host.seconds % n) << 32) | host.fraction;
    // Example: 5.0 s divided by 2 gives seconds 2, and carried (1 << 32) / 2 = 0x80000000, so the
    // result is 2.5 s.
    return make_stamp(host.seconds / n, static_cast<uint32>(carried / n));
}

ntp_time ntp_to_host(const ntp_time& stamp) {
    ntp_time out;
    out.seconds = net32(stamp.seconds);
    out.fraction = net32(stamp.fraction);
    return out;
}

signed_ntp_time signed_ntp_to_host(const signed_ntp_time& value) {
    signed_ntp_time out(ntp_to_host(value.value));
    out.negative = value.negative;
    return out;
}

bool signed_ntp_less(const signed_ntp_time& a, const signed_ntp_time& b) {
    // Every negative span sorts before every non-negative one.
    if (a.negative != b.negative) {
        return a.negative;
    }
    if (a.negative) {
        return ntp_less(b.value, a.value);  // the greater magnitude is the smaller span
    }
    return ntp_less(a.value, b.value);
}

signed_ntp_time signed_ntp_divide(const signed_ntp_time& value, uint32 n) {
    if (n == 0) {
        return signed_ntp_time();
    }
    signed_ntp_time out(ntp_divide(value.value, n));
    out.negative = value.negative;
    return out;
}

void ntp_add_fraction(ntp_time& stamp, uint32 x, bool host_order) {
    // The sum wraps modulo 2^32 and carries nothing into the seconds. host_order says whether x
    // still needs swapping before it is added.
    const uint32 addend = host_order ? x : net32(x);
    stamp.fraction = net32(net32(stamp.fraction) + addend);
}

void ntp_set_fill_bytes(ntp_time& stamp, uint32 x, int n, bool swap) {
    // An out-of-range n falls back to one byte.
    const int count = clamp_count(n, 1, 4, 1);
    if (count == 4) {
        stamp.fraction = swap ? net32(x) : x;
        return;
    }
    // For fewer than four bytes, the first count bytes of x in memory order replace the fraction's
    // last count memory bytes, which are its least significant ones. In that case swap has no
    // effect.
    const std::array<uint8, 4> source = word_bytes(x);
    std::array<uint8, 4> fraction = word_bytes(stamp.fraction);
    copy_low_bytes(fraction, source, count);
    stamp.fraction = bytes_word(fraction);
}

void ntp_set(ntp_time& stamp, uint32 seconds, uint32 fill, int significant, bool swap) {
    stamp.seconds = swap ? net32(seconds) : seconds;
    // An out-of-range significant counts as four, which leaves the fraction untouched. Otherwise
    // the remaining 4 - kept low bytes take fill.
    const int kept = clamp_count(significant, 1, 4, 4);
    if (kept < 4) {
        ntp_set_fill_bytes(stamp, fill, 4 - kept, true);
    }
}

void ntp_set_fraction_ms(ntp_time& stamp, uint32 value, uint32 fill) {
    set_fraction_units(stamp, value, 1000, fill, 3);
}

void ntp_set_fraction_us(ntp_time& stamp, uint32 value, uint32 fill) {
    set_fraction_units(stamp, value, 1000000, fill, 2);
}

void ntp_set_fraction_ns(ntp_time& stamp, uint32 value, uint32 fill) {
    set_fraction_units(stamp, value, 1000000000, fill, 1);
}

void copy_low_bytes(std::array<uint8, 4>& dst, std::span<const uint8> src, int n) {
    // Writes src[0..count) into the last count slots of dst. A src shorter than count leaves dst
    // unchanged.
    const auto count = static_cast<std::size_t>(clamp_count(n, 1, 4, 1));
    if (src.size() < count) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        dst.at(dst.size() - count + i) = src[i];
    }
}

void ntp_copy_fill_bytes(ntp_time& stamp, std::span<const uint8> src, int n) {
    std::array<uint8, 4> fraction = word_bytes(stamp.fraction);
    copy_low_bytes(fraction, src, n);
    stamp.fraction = bytes_word(fraction);
}

uint32 ntp_fill_value(const ntp_time& stamp, int n, bool swap) {
    // With this fallback, n = 4 or any out-of-range n reads all four bytes.
    const auto count = static_cast<std::size_t>(clamp_count(n, 1, 3, 4));
    const std::array<uint8, 4> fraction = word_bytes(stamp.fraction);
    uint32 value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The fraction's last count memory bytes are packed from bit 24 downward. Example: bytes
        // {a, b, c, d} with count 2 give c << 24 | d << 16.
        value |= static_cast<uint32>(fraction.at(4 - count + i)) << (24 - 8 * i);
    }
    return swap ? __builtin_bswap32(value) : value;
}

// Splits the network-order fraction into its first significant bytes (top) and the bytes after
// them (fill). The fill bytes are moved to the front of the word in memory order.
void ntp_split_fraction(const ntp_time& stamp, uint32& top, uint32& fill, int significant) {
    fill = 0;
    const std::array<uint8, 4> f = word_bytes(stamp.fraction);
    switch (significant) {
        case 1:
            top = f[0];
            fill = bytes_word({f[1], f[2], f[3], 0});
            return;
        case 2:
            top = ((static_cast<uint32>(f[0]) << 8) | f[1]) << 16;
            fill = bytes_word({f[2], f[3], 0, 0});
            return;
        case 3:
            top = ((static_cast<uint32>(f[0]) << 16) | (static_cast<uint32>(f[1]) << 8) | f[2])
                  << 8;
            fill = bytes_word({f[3], 0, 0, 0});
            return;
        // Any other value of significant returns the whole raw fraction as top, and fill stays
        // zero.
        default:
            top = stamp.fraction;
            return;
    }
}

void append_low_bytes(const std::array<uint8, 4>& word, byte_array& out, int n) {
    // Appends the word's last count bytes in order. An out-of-range n, including 4, appends all
    // four.
    const auto count = static_cast<std::size_t>(clamp_count(n, 1, 3, 4));
    for (std::size_t i = word.size() - count; i < word.size(); ++i) {
        out.push_back(word[i]);
    }
}

void ntp_append_fill_bytes(const ntp_time& stamp, byte_array& out, int n) {
    append_low_bytes(word_bytes(stamp.fraction), out, n);
}

}  // namespace kq
