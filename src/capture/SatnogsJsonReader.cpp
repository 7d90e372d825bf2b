#include "capture/SatnogsJsonReader.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "capture/CaptureReader.h"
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

// Takes the objects at one depth (1 for a line, 2 for the elements of an
// array) and ignores what stands inside them beyond their own fields.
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

std::string_view SkipByteOrderMark(std::string_view text) {
    return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

void ReadArray(InputFile& input, NetworkFrames& frames) {
    // An array is parsed whole; its objects are let go as they end.
    std::string text(static_cast<std::size_t>(input.Size()), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const std::size_t count =
            input.Read(std::span(reinterpret_cast<std::uint8_t*>(text.data()) + filled, text.size() - filled));
        if (count == 0) break;
        filled += count;
    }
    text.resize(filled);
    FrameObjectHandler handler(
        text, 1, 2, [&](const JsonFrame& object) { TakeObject(object, frames); },
        [&](std::int64_t line) { frames.PassOverLine(line); });
    handler.Parse();
}

void ReadLines(InputFile& input, NetworkFrames& frames) {
    TextLineReader lines(input);
    while (const auto line = lines.Next()) {
        std::string_view text = line->number == 1 ? SkipByteOrderMark(line->text) : line->text;
        if (!line->overlong && text.find_first_not_of(kWhiteSpace) == std::string_view::npos) continue;
        int objects = 0;
        bool bad = line->overlong;
        std::optional<JsonFrame> taken;
        if (!bad) {
            FrameObjectHandler handler(
                text, line->number, 1,
                [&](const JsonFrame& object) {
                    ++objects;
                    taken = object;
                },
                [&](std::int64_t) { bad = true; });
            bad = !handler.Parse() || bad;
        }
        // One count per line, whatever was wrong in it.
        if (bad || objects != 1) {
            frames.PassOverLine(line->number);
        } else {
            TakeObject(*taken, frames);
        }
    }
}

// An array, not JSON Lines: the first character of the file is "[".
bool IsArray(const std::string& path) {
    InputFile input(path);
    std::vector<std::uint8_t> head(CaptureReader::kSniffLength);
    head.resize(input.Ok() ? input.Read(head) : 0);
    std::string_view text = SkipByteOrderMark({reinterpret_cast<const char*>(head.data()), head.size()});
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    return first != std::string_view::npos && text[first] == '[';
}

}  // namespace

bool LooksLikeSatnogsJson(std::span<const std::uint8_t> head) {
    std::string_view text = SkipByteOrderMark({reinterpret_cast<const char*>(head.data()), head.size()});
    const std::size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos || (text[first] != '[' && text[first] != '{')) return false;
    return text.find("\"frame\"") != std::string_view::npos;
}

void ReadSatnogsJson(const std::string& path, FrameDispatcher& dispatcher, FileReport& file) {
    ReadNetworkExport(path, dispatcher, file, [&path](InputFile& input, NetworkFrames& frames) {
        if (IsArray(path)) {
            ReadArray(input, frames);
        } else {
            ReadLines(input, frames);
        }
    });
}

}  // namespace pelorin
