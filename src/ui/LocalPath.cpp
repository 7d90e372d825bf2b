/*
 * Converts between a QString path and the file system's bytes, and back. LocalPath writes each run
 * of ordinary characters as UTF-8 and each character from U+DC80 to U+DCFF as one raw byte.
 * FromLocalPath keeps each valid UTF-8 sequence as text and turns every other byte into such a
 * character. So a Latin-1 byte 0xE9 becomes U+DCE9 and returns as 0xE9.
 */
#include "ui/LocalPath.h"

namespace pelorin::ui {
namespace {

// Starts at 0xDC80, not 0xDC00: a byte below 0x80 always decodes as ASCII, so it never needs
// escaping.
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;
constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscapedByte(QChar character) {
    return character.unicode() >= kFirstEscape && character.unicode() <= kLastEscape;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there
// begins none: no overlong forms, no surrogates, nothing beyond U+10FFFF.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0xC0 and 0xC1 fall to the final else, because any two-byte form they start is
    // overlong.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte's range depends on the lead. For example, 0xE0 0x80 0x80 fails
        // because 0x80 is below 0xA0.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the string gives 0, so each of its bytes is escaped on
    // its own.
    if (at + length > text.size()) return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) return 0;
    // The second byte was already checked against its narrowed range, so the check from the third
    // byte on is only for a continuation byte.
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return 0;
    }
    return length;
}

}  // namespace

std::string LocalPath(const QString& path) {
    std::string bytes;
    qsizetype begin = 0;
    const auto flush = [&](qsizetype end) {
        bytes += QStringView(path).mid(begin, end - begin).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (!IsEscapedByte(path[i])) continue;
        flush(i);
        // For example, U+DCE9 minus 0xDC00 gives the byte 0xE9.
        bytes.push_back(static_cast<char>(path[i].unicode() - kEscapeBase));
        begin = i + 1;
    }
    flush(path.size());
    return bytes;
}

QString FromLocalPath(const std::string& path) {
    QString text;
    std::size_t begin = 0;
    std::size_t at = 0;
    const auto flush = [&] {
        text += QString::fromUtf8(path.data() + begin, static_cast<qsizetype>(at - begin));
    };
    while (at < path.size()) {
        const std::size_t length = Utf8SequenceLength(path, at);
        if (length > 0) {
            at += length;
            continue;
        }
        flush();
        // For example, a name ending in a lone 0xE9 has no room for a three-byte sequence, so that
        // byte becomes U+DCE9.
        text += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(path[at])));
        // The next valid run starts after the escaped byte.
        begin = ++at;
    }
    flush();
    return text;
}

}  // namespace pelorin::ui
