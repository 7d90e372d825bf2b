#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/InputFile.h"

namespace pelorin {

// One element of a JSON array, as text.
struct JsonElement {
    std::string_view text;
    // The line, from 1, on which it begins.
    std::int64_t line = 0;
    // Longer than any frame's object could be: its text is not kept.
    bool overlong = false;
};

// The elements of a top-level JSON array, cut from the file piece by piece
// by the brackets, braces and strings around them, so that an array of any
// size is read with the memory of one element, and a bad element (a byte
// that is no UTF-8, NaN, a missing quote within it) is one element lost,
// not the rest of the array. Each element is parsed on its own.
class JsonArrayElements {
public:
    // Far longer than any object of a frame export.
    static constexpr std::size_t kMaxElementLength = std::size_t{64} * 1024;

    // `alreadyRead`: the file's bytes after the array's "[", read from
    // `input` before; `line`: the line that "[" stands on.
    JsonArrayElements(InputFile& input, std::string_view alreadyRead, std::int64_t line);

    // The next element; valid until the next call. Nothing after the "]"
    // that closes the array, at the end of the file or after a failure to
    // read (the input's Status() tells which).
    std::optional<JsonElement> Next();

private:
    bool Refill();
    void Keep(std::size_t end);

    InputFile& input_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    std::int64_t line_;
    bool closed_ = false;
    // The element in progress where it runs across pieces.
    std::string carried_;
    std::size_t elementBegin_ = 0;
    bool overlong_ = false;
};

}  // namespace pelorin
