#include "capture/SatnogsJsonReader.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "capture/CaptureReader.h"
#include "capture/JsonArrayElements.h"
#include "capture/NetworkFrames.h"
#include "capture/TextLineReader.h"
#include "telemetry/InputFile.h"
#include "telemetry/UtcTime.h"

namespace pelorin {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kWhiteSpace = " \t\r\n";

// The fields of one API object that make a frame.
struct JsonFrame {
    std::optional<std::string> timestamp;
    std::optional<std::string> frame;
    std::string observer;
    std::int64_t line = 0;
    // It has a "frame" field, whatever its value.
    bool namesFrame = false;
};

// A character iterator that tells the handler how far the parser has read,
// so that an object is counted with the line it stands on.
class TrackedChar {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedChar(const char* position, const char** cursor) : position_(position), cursor_(cursor) {}
    reference operator*() const { return *position_; }
    TrackedChar& operator++() {
        *cursor_ = ++position_;
        return *this;
    }
    TrackedChar operator++(int) {
        TrackedChar before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackedChar& other) const { return position_ == other.position_; }

private:
    const char* position_;
    const char** cursor_;
};

// Takes the objects at one depth (1: those of a line or of an array
// element, parsed alone) and ignores what stands inside them beyond their
// own fields.
class FrameObjectHandler : public nlohmann::json_sax<Json> {
public:
    using TakeFrame = std::function<void(const JsonFrame&)>;
    using PassOver = std::function<void(std::int64_t line)>;

    FrameObjectHandler(std::string_view text, std::int64_t firstLine, std::size_t objectDepth, TakeFrame take,
                       PassOver passOver)
        : text_(text),
          cursor_(text.data()),
          counted_(text.data()),
          line_(firstLine),
          objectDepth_(objectDepth),
          take_(std::move(take)),
          passOver_(std::move(passOver)) {}

    bool Parse() {
        return Json::sax_parse(TrackedChar(text_.data(), &cursor_), TrackedChar(text_.data() + text_.size(), &cursor_),
                               this);
    }

    bool null() override { return Value(nullptr); }
    bool boolean(bool) override { return Value(nullptr); }
    bool number_integer(number_integer_t) override { return Value(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return Value(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return Value(nullptr); }
    bool string(string_t& value) override { return Value(&value); }
    bool binary(binary_t&) override { return Value(nullptr); }
    bool start_object(std::size_t) override {
        if (depth_ + 1 == objectDepth_) {
            object_ = JsonFrame();
            object_.line = CurrentLine();
        }
        ++depth_;
        return true;
    }
    bool key(string_t& name) override {
        if (depth_ == objectDepth_) field_ = name;
        return true;
    }
    bool end_object() override {
        if (--depth_ + 1 == objectDepth_) take_(object_);
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_ + 1 == objectDepth_) passOver_(CurrentLine());
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        cursor_ = text_.data() + std::min(position, text_.size());
        passOver_(CurrentLine());
        return false;
    }

private:
    // A field of the object, or in place of one (not an object) a value.
    bool Value(string_t* text) {
        if (depth_ + 1 == objectDepth_) {
            passOver_(CurrentLine());
        } else if (depth_ == objectDepth_) {
            SetField(text);
        }
        return true;
    }
    void SetField(string_t* text) {
        std::optional<std::string>* target = field_ == "timestamp" ? &object_.timestamp
                                             : field_ == "frame"   ? &object_.frame
                                                                   : nullptr;
        if (field_ == "frame") object_.namesFrame = true;
        if (target != nullptr) {
            *target = text != nullptr ? std::optional(std::move(*text)) : std::nullopt;
        } else if (field_ == "observer") {
            // A null observer is an unnamed one; a number is no name.
            object_.observer = text != nullptr ? std::move(*text) : std::string();
        }
    }
    std::int64_t CurrentLine() {
        line_ += std::count(counted_, cursor_, '\n');
        counted_ = cursor_;
        return line_;
    }

    std::string_view text_;
    const char* cursor_;
    const char* counted_;
    std::int64_t line_;
    std::size_t objectDepth_;
    std::size_t depth_ = 0;
    std::string field_;
    JsonFrame object_;
    TakeFrame take_;
    PassOver passOver_;
};

void TakeObject(const JsonFrame& object, NetworkFrames& frames) {
    const auto receivedAt = object.timestamp ? ParseUtcMicroseconds(*object.timestamp) : std::nullopt;
    if (!receivedAt || !object.frame || !frames.Add(*receivedAt, *object.frame, object.observer)) {
        frames.PassOverLine(object.line);
    }
}

// The one object a line of JSON Lines or an element of an array holds;
// nothing when it holds anything else or is no JSON.
std::optional<JsonFrame> ParseObject(std::string_view text, std::int64_t line) {
    int objects = 0;
    bool bad = false;
    std::optional<JsonFrame> taken;
    FrameObjectHandler handler(
        text, line, 1,
        [&](const JsonFrame& object) {
            ++objects;
            taken = object;
        },
        [&](std::int64_t) { bad = true; });
    bad = !handler.Parse() || bad;
    if (bad || objects != 1) return std::nullopt;
    return taken;
}

// An object, or one count for a line or element, whatever was wrong in it.
void TakeText(std::string_view text, std::int64_t line, bool overlong, NetworkFrames& frames) {
    const auto object = overlong ? std::nullopt : ParseObject(text, line);
    if (object) {
        TakeObject(*object, frames);
    } else {
        frames.PassOverLine(line);
    }
}

bool IsWhiteSpace(std::string_view text) { return text.find_first_not_of(kWhiteSpace) == std::string_view::npos; }

// The start of the file: read once, for the choice between an array and
// JSON Lines, and handed on to the reader of either.
struct JsonStart {
    // From the first character that is not white space, as far as read.
    std::string bytes;
    // The line that character stands on.
    std::int64_t line = 1;
};

std::optional<JsonStart> ReadJsonStart(InputFile& input) {
    std::vector<std::uint8_t> chunk(CaptureReader::kSniffLength);
    std::int64_t line = 1;
    bool first = true;
    while (const std::size_t count = input.Read(chunk)) {
        std::string_view text(reinterpret_cast<const char*>(chunk.data()), count);
        if (first && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
        first = false;
        const std::size_t begin = text.find_first_not_of(kWhiteSpace);
        line += std::count(text.begin(), begin == std::string_view::npos ? text.end() : text.begin() + begin, '\n');
        if (begin != std::string_view::npos) return JsonStart{std::string(text.substr(begin)), line};
    }
    return std::nullopt;
}

// "[]": what the API answers when it has no frames for the query.
bool IsEmptyArray(const JsonStart& start) {
    const std::string_view text(start.bytes);
    const std::size_t next = text.find_first_not_of(kWhiteSpace, 1);
    return text.front() == '[' && next != std::string_view::npos && text[next] == ']' &&
           IsWhiteSpace(text.substr(next + 1));
}

// Calls `take` with each element of the array, or each line of JSON
// Lines that is not blank, until it returns false.
template <typename Take>
void ForEachText(InputFile& input, const JsonStart& start, Take take) {
    if (start.bytes.front() == '[') {
        JsonArrayElements elements(input, std::string_view(start.bytes).substr(1), start.line);
        while (const auto element = elements.Next()) {
            if (!take(element->text, element->line, element->overlong)) return;
        }
        return;
    }
    TextLineReader lines(input, start.bytes, start.line);
    while (const auto line = lines.Next()) {
        if (!line->overlong && IsWhiteSpace(line->text)) continue;
        if (!take(line->text, line->number, line->overlong)) return;
    }
}

}  // namespace

std::optional<ContentFit> LooksLikeSatnogsJson(const std::string& path) {
    InputFile input(path);
    if (!input.Ok()) return std::nullopt;
    const auto start = ReadJsonStart(input);
    if (!start || (start->bytes.front() != '[' && start->bytes.front() != '{')) return std::nullopt;
    if (IsEmptyArray(*start)) return ContentFit{ContentFit::Strength::Layout, start->line};
    bool namesFrame = false;
    int unfit = 0;
    ForEachText(input, *start, [&](std::string_view text, std::int64_t line, bool overlong) {
        const auto object = overlong ? std::nullopt : ParseObject(text, line);
        namesFrame = object && object->namesFrame;
        return !namesFrame && ++unfit <= kMaxLeadingUnfitLines;
    });
    if (!namesFrame) return std::nullopt;
    return ContentFit{ContentFit::Strength::Layout, start->line};
}

void ReadSatnogsJson(const std::string& path, FrameDispatcher& dispatcher, FileReport& file) {
    ReadNetworkExport(path, dispatcher, file, [](InputFile& input, NetworkFrames& frames) {
        const auto start = ReadJsonStart(input);
        if (!start) return;
        ForEachText(input, *start, [&frames](std::string_view text, std::int64_t line, bool overlong) {
            TakeText(text, line, overlong, frames);
            return true;
        });
    });
}

}  // namespace pelorin
