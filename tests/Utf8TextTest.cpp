#include <gtest/gtest.h>

#include <memory>

#include "output/JsonlWriter.h"
#include "telemetry/Utf8Text.h"

namespace pelorin {
namespace {

struct Utf8Case {
    const char* what;
    std::string text;
    // The source as JSON lines write it between its quotes.
    std::string json;
    // The same as EscapeControlCharacters gives it.
    std::string escaped;
};

// Invalid pieces are each the longest start of a sequence that cannot be
// completed, else one byte: one U+FFFD each in JSON.
const Utf8Case kUtf8Cases[] = {
    {"ASCII", "pass1.kss", "pass1.kss", "pass1.kss"},
    {"valid two, three and four bytes", "Gr\xC3\xBCn \xE2\x82\xAC \xF0\x9F\x9B\xB0", "Gr\xC3\xBCn \xE2\x82\xAC \xF0\x9F\x9B\xB0",
     "Gr\xC3\xBCn \xE2\x82\xAC \xF0\x9F\x9B\xB0"},
    {"largest scalar value", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"two-byte sequence cut by the end", "ab\xC3", "ab\\ufffd", "ab\\xc3"},
    {"three-byte sequence cut by the end", "ab\xE2\x82", "ab\\ufffd", "ab\\xe2\\x82"},
    {"four-byte sequence cut by an ASCII byte", "\xF0\x9F\x9B" "x", "\\ufffdx", "\\xf0\\x9f\\x9bx"},
    {"lone continuation bytes", "a\x80\xBF" "b", "a\\ufffd\\ufffdb", "a\\x80\\xbfb"},
    {"overlong slash in two bytes", "\xC0\xAF", "\\ufffd\\ufffd", "\\xc0\\xaf"},
    {"overlong slash in three bytes", "\xE0\x80\xAF", "\\ufffd\\ufffd\\ufffd", "\\xe0\\x80\\xaf"},
    {"overlong in four bytes", "\xF0\x80\x80\xAF", "\\ufffd\\ufffd\\ufffd\\ufffd", "\\xf0\\x80\\x80\\xaf"},
    {"high surrogate", "\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd", "\\xed\\xa0\\x80"},
    {"surrogate pair encoded apart", "\xED\xA0\xBD\xED\xB2\xA9", "\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd",
     "\\xed\\xa0\\xbd\\xed\\xb2\\xa9"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd", "\\xf4\\x90\\x80\\x80"},
    {"bytes that never lead", "\xF5\xFF\xFE", "\\ufffd\\ufffd\\ufffd", "\\xf5\\xff\\xfe"},
    {"Latin-1 name", "Gr\xFCn", "Gr\\ufffdn", "Gr\\xfcn"},
    {"control characters", "a\x1b[31m\tb\x7f", "a\\u001b[31m\\u0009b\\u007f", "a\\x1b[31m\\x09b\\x7f"},
    {"C1 control in UTF-8", "a\xC2\x9B" "1m", "a\xC2\x9B" "1m", "a\\xc2\\x9b1m"},
    {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c", "a\"b\\c"},
};

TEST(Utf8TextTest, JsonLinesAreValidUtf8AndTerminalTextsHoldNoControlCharacters) {
    for (const Utf8Case& c : kUtf8Cases) {
        auto store = std::make_unique<RecordStore>();
        store->Append()->Source = c.text;
        const std::string line = JsonLines(*store);
        const std::string key = R"("source": ")";
        const std::size_t start = line.find(key) + key.size();
        EXPECT_EQ(line.substr(start), c.json + "\"}\n") << c.what;
        EXPECT_EQ(EscapeControlCharacters(c.text), c.escaped) << c.what;
        // Whatever came in, what goes out is valid UTF-8.
        for (std::string_view rest : {std::string_view(line), std::string_view(c.escaped)}) {
            while (!rest.empty()) {
                const Utf8Step step = NextUtf8Step(rest);
                ASSERT_TRUE(step.valid) << c.what << ": " << rest;
                rest.remove_prefix(step.length);
            }
        }
    }
}

// A stored name replaces what JSON replaces, in the same places, and NUL
// too; what JSON keeps it keeps byte for byte.
TEST(Utf8TextTest, StoredNamesReplaceWhatJsonReplacesAndNul) {
    const std::string_view replaced = "\\ufffd";
    const std::string_view replacement = "\xEF\xBF\xBD";
    for (const Utf8Case& c : kUtf8Cases) {
        const std::string_view json = c.json;
        const std::string stored = StorableText(c.text);
        // Where the JSON form has no replacement, the text is kept.
        if (json.find(replaced) == std::string_view::npos) {
            EXPECT_EQ(stored, c.text) << c.what;
            continue;
        }
        std::size_t inJson = 0;
        for (std::size_t at = json.find(replaced); at != std::string_view::npos; at = json.find(replaced, at + 1)) ++inJson;
        std::size_t inStored = 0;
        for (std::size_t at = stored.find(replacement); at != std::string::npos; at = stored.find(replacement, at + 1)) {
            ++inStored;
        }
        EXPECT_EQ(inStored, inJson) << c.what;
    }
    EXPECT_EQ(StorableText(std::string("nul\0byte", 8)), "nul\xEF\xBF\xBD" "byte");
    EXPECT_EQ(StorableText("Jos\xe9"), "Jos\xEF\xBF\xBD");
    EXPECT_EQ(StorableText("pass-K\xf6ln.kss"), "pass-K\xEF\xBF\xBDln.kss");
    EXPECT_EQ(StorableText("ab\xE2\x82" "c"), "ab\xEF\xBF\xBD" "c");
}

TEST(Utf8TextTest, StepsTakeWholeSequencesOrTheLongestStartOfOne) {
    struct Step {
        std::string text;
        std::size_t length;
        bool valid;
        char32_t codePoint;
    };
    const Step steps[] = {
        {"A", 1, true, U'A'},
        {"\xC3\xBC", 2, true, U'\u00FC'},
        {"\xE2\x82\xAC", 3, true, U'\u20AC'},
        {"\xEF\xBF\xBF", 3, true, U'\uFFFF'},
        {"\xF0\x9F\x9B\xB0", 4, true, U'\U0001F6F0'},
        {"\xE2\x82" "A", 2, false, 0},
        {"\xF0\x9F\x9B", 3, false, 0},
        {"\xE0\x9F\xBF", 1, false, 0},
        {"\xED\x9F\xBF", 3, true, U'\uD7FF'},
        {"\xED\xA0\x80", 1, false, 0},
        {"\xF0\x8F\xBF\xBF", 1, false, 0},
        {"\xC1\xBF", 1, false, 0},
        {"\x80", 1, false, 0},
    };
    for (const Step& s : steps) {
        const Utf8Step step = NextUtf8Step(s.text);
        EXPECT_EQ(step.length, s.length) << s.text;
        EXPECT_EQ(step.valid, s.valid) << s.text;
        if (s.valid) {
            EXPECT_EQ(step.codePoint, s.codePoint) << s.text;
        }
    }
}

}  // namespace
}  // namespace pelorin
