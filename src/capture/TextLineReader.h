#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "telemetry/InputFile.h"

namespace pelorin {

// One line of a text file, without its LF or CR LF.
struct TextLine {
    std::string_view text;
    // From 1, counting every line, also blank ones.
    std::int64_t number = 0;
    // Longer than any frame's line could be: its text is not kept.
    bool overlong = false;
};

// The lines of a text file, read in large pieces so that a line is a view
// into the piece and is copied only where a piece ends within it. A last
// line without LF is a line too. Memory stays flat on a file without LF.
class TextLineReader {
public:
    // Far longer than the hex of any frame a network export holds.
    static constexpr std::size_t kMaxLineLength = std::size_t{64} * 1024;

    explicit TextLineReader(InputFile& input);

    // The next line; valid until the next call. Nothing at the end of the
    // file or after a failure to read (the input's Status() tells which).
    std::optional<TextLine> Next();

private:
    bool Refill();
    TextLine Cut(std::size_t end, std::size_t next);

    InputFile& input_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::int64_t number_ = 0;
    bool skipping_ = false;
    bool ended_ = false;
};

}  // namespace pelorin
