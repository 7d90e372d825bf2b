#pragma once

#include <string>
#include <string_view>

namespace pelorin {

// Appends `text` as a JSON string, quotes included.
// `utf8`: the text is meant to be UTF-8 (a file or station name): valid
// sequences are kept as they are, and each stretch that is not valid UTF-8
// (a sequence cut short, an overlong form, a lone continuation byte, a
// surrogate) becomes one "\ufffd", as the Unicode standard recommends, so
// that a line is always valid UTF-8 and JSON. Otherwise each byte from 0x80
// on is one Latin-1 character.
void AppendJsonString(std::string& out, std::string_view text, bool utf8 = false);

}  // namespace pelorin
