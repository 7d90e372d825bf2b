#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pelorin {

// One step through a text that should be UTF-8.
struct Utf8Step {
    // Bytes taken: a whole sequence, or the longest start of one that
    // cannot be completed (Unicode's "maximal subpart"), at least one byte.
    std::size_t length = 0;
    // A whole, shortest-form sequence of a scalar value: no overlong form,
    // no surrogate, nothing above U+10FFFF.
    bool valid = false;
    // The code point of a valid sequence.
    char32_t codePoint = 0;
};

// The step at the start of a text that is not empty. A reader replaces a
// step that is not valid by one U+FFFD, as the Unicode standard recommends:
// "\xE2\x82" cut short gives one replacement, a lone continuation byte one.
Utf8Step NextUtf8Step(std::string_view text);

// The text made safe to print on a terminal or show in a window: valid
// UTF-8 stays as it is but for control characters (C0, DEL, C1), which
// become "\x1b" for each of their bytes, as does every byte that is no
// part of valid UTF-8. Backslashes stay as they are, so a text without
// such bytes is unchanged.
std::string EscapeControlCharacters(std::string_view text);

// The text as a name is stored: valid UTF-8 stays as it is; each stretch
// that is not valid UTF-8 becomes one U+FFFD by the rule of NextUtf8Step,
// as the JSON outputs write it ("\ufffd"), and so does NUL, which no text
// of a database server can hold. A valid text without NUL is unchanged.
std::string StorableText(std::string_view text);

}  // namespace pelorin
