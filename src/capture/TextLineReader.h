#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/InputFile.h"

namespace pelorin {

// One line of a text file, without its line end.
struct TextLine {
    std::string_view text;
    // From 1, counting every line, also blank ones.
    std::int64_t number = 0;
    // Longer than any frame's line could be: its text is not kept.
    bool overlong = false;
};

// The lines of a text file, read in large pieces so that a line is a view
// into the piece and is copied only where a piece ends within it. A line
// ends at LF, CR LF or a CR alone, as exports written on any system have
// them; a UTF-8 byte order mark before the first line is not part of it; a
// last line without a line end is a line too, unless the reader is told to
// drop it. An overlong line is told as soon as it is known to be one (where
// an unended last line is dropped: once its end is found). Memory stays flat
// on a file without line ends.
class TextLineReader {
public:
    // Far longer than the hex of any frame a network export holds.
    static constexpr std::size_t kMaxLineLength = std::size_t{64} * 1024;

    // What becomes of text after the last line end: a line of its own, or
    // nothing (a log that is still being written ends in half a line).
    enum class UnendedLastLine { Read, Dropped };

    // `alreadyRead`: the bytes read from `input` before, which begin line
    // `firstLineNumber`.
    explicit TextLineReader(InputFile& input, std::string_view alreadyRead = {}, std::int64_t firstLineNumber = 1,
                            UnendedLastLine lastLine = UnendedLastLine::Read);
    TextLineReader(InputFile& input, UnendedLastLine lastLine) : TextLineReader(input, {}, 1, lastLine) {}

    // The next line; valid until the next call. Nothing at the end of the
    // file or after a failure to read (the input's Status() tells which).
    std::optional<TextLine> Next();

private:
    // Where the first line in the buffer ends, and where the next begins.
    std::optional<std::pair<std::size_t, std::size_t>> FindLineEnd() const;
    bool Refill();
    TextLine Cut(std::size_t end, std::size_t next);

    InputFile& input_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::int64_t number_ = 0;
    UnendedLastLine lastLine_;
    // The rest of an overlong line is being passed over.
    bool discarding_ = false;
    // An overlong line, passed over, is told when its end is found.
    bool overlongUntold_ = false;
    bool ended_ = false;
};

// Blank: nothing but spaces and tabs.
bool IsBlankLine(std::string_view text);

// How many lines that fit no frame line a text export may start with
// before its first frame line: a header, comments, a damaged line or two.
inline constexpr int kMaxLeadingUnfitLines = 8;

// The number of the first line of the file that `fits`, when it comes
// before more than kMaxLeadingUnfitLines other lines (blank ones and those
// `skip` names do not count) and before any overlong line; nothing when
// the file cannot be read or no such line comes.
std::optional<std::int64_t> FindFirstFittingLine(const std::string& path,
                                                 const std::function<bool(std::string_view)>& fits,
                                                 const std::function<bool(std::string_view)>& skip = {});

}  // namespace pelorin
