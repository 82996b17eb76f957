// The configurator's log viewer: which bytes of the log it shows and how they are made safe text.
#include <gtest/gtest.h>

#include "base/kiosk_error.h"
#include "configurator/log_viewer.h"

using namespace kiosk;

namespace {

// The offset stays 0 until the size exceeds kLogViewerBytes and is then the size less that amount:
// a log exactly at the limit is shown whole, and one more byte skips one byte.
TEST(LogViewer, TailOffset) {
    // The last row needs 64-bit arithmetic: cut to 32 bits its size would be 7, and the offset 0.
    const std::pair<std::uint64_t, std::uint64_t> rows[] = {
        {0, 0},
        {1, 0},
        {kLogViewerBytes, 0},
        {kLogViewerBytes + 1, 1},
        {10 * kLogViewerBytes, 9 * kLogViewerBytes},
        {(std::uint64_t{5} << 32) + 7, (std::uint64_t{5} << 32) + 7 - kLogViewerBytes}, // past 4 GB
    };
    for (const auto& [size, offset] : rows) EXPECT_EQ(LogTailOffset(size), offset) << size;
}

// The flag tells that the bytes were read from past the file's start, so the first line may be
// partial and everything up to and including the first LF goes. Without an LF the text stays
// whole.
TEST(LogViewer, CutAtTheFirstLineStartOnlyWhenReadFromInside) {
    struct Row {
        std::string bytes;
        bool inside;
        std::string shown;
    };
    const Row rows[] = {
        {"00001 - a\r\n00002 - b\r\n", false, "00001 - a\r\n00002 - b\r\n"},
        {"01 - a\r\n00002 - b\r\n", true, "00002 - b\r\n"},
        {"\n00002 - b", true, "00002 - b"},
        {"half a line, no break", true, "half a line, no break"},
        {"ends with its break\r\n", true, ""},
        {"", true, ""},
        // The second byte of a double-byte character, then LF: the text starts after the LF.
        {std::string("\x82\xA0\r\nok"), true, "ok"},
    };
    for (const Row& row : rows) EXPECT_EQ(LogTailFromLineStart(row.bytes, row.inside), row.shown) << row.bytes;
}

TEST(LogViewer, TextIsMadeSafeForTheEditControl) {
    struct Row {
        std::wstring decoded;
        std::wstring shown;
    };
    // A lone CR or LF becomes CR LF while an existing pair remains one break, so two CRs give two
    // breaks. The NUL row passes its length, 10, because the string would otherwise end at the
    // NUL.
    const Row rows[] = {
        {L"a\r\nb", L"a\r\nb"},
        {L"a\nb\rc\r\n", L"a\r\nb\r\nc\r\n"},
        {L"a\r\rb", L"a\r\n\r\nb"},
        {L"\r\n      | continued", L"\r\n      | continued"},
        {L"tab\tkept", L"tab\tkept"},
        {std::wstring(L"nul\0inside", 10), L"nul\uFFFDinside"},
        {L"bell\a esc\x1b del\x7f c1\x85", L"bell\uFFFD esc\uFFFD del\uFFFD c1\uFFFD"},
        {L"evil\u202Etxt.exe \u2066x\u2069", L"evil\uFFFDtxt.exe \uFFFDx\uFFFD"},
        {L"Tom & Jerry <b> \u00e9\u4e2d", L"Tom & Jerry <b> \u00e9\u4e2d"},
        {L"", L""},
    };
    for (const Row& row : rows) EXPECT_EQ(LogViewerText(row.decoded), row.shown);
}

// Serves a string as the log and records each request before it can fail. A count beyond the end
// is shortened by substr, but an offset beyond the end throws std::out_of_range.
class BytesFile : public IByteFile {
public:
    explicit BytesFile(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() override { return bytes_.size(); }
    std::string Read(std::uint64_t offset, std::size_t count) override {
        reads.emplace_back(offset, count);
        if (fail) throw KioskError(L"cannot read");
        return bytes_.substr(static_cast<std::size_t>(offset), count);
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;
    bool fail = false;

private:
    std::string bytes_;
};

// Maps one byte to one character, so text lengths can be compared with byte counts. The unsigned
// cast keeps 0xE9 at U+00E9 where a signed char would be sign-extended.
std::wstring Latin1(std::string_view bytes) {
    std::wstring text;
    for (char c : bytes) text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return text;
}

TEST(LogViewer, ContentOfASmallAndOfALargeLog) {
    BytesFile small("00001 - start\r\n00002 - caf\xe9\r\n");
    EXPECT_EQ(LogViewerContent(small, Latin1), L"00001 - start\r\n00002 - caf\u00e9\r\n");
    // The full window is requested even for a short file, which returns what it has.
    EXPECT_EQ(small.reads, (std::vector<std::pair<std::uint64_t, std::size_t>>{{0, kLogViewerBytes}}));

    // 2 MB of numbered lines: the viewer reads the last megabyte once and starts at a whole line.
    std::string big;
    for (int i = 0; big.size() < 2 * kLogViewerBytes; ++i) big += "line " + std::to_string(i) + " xxxxxxxxxxxxxxxx\r\n";
    BytesFile file(big);
    const std::wstring shown = LogViewerContent(file, Latin1);
    ASSERT_EQ(file.reads.size(), 1u);
    EXPECT_EQ(file.reads[0].first, big.size() - kLogViewerBytes);
    EXPECT_LE(shown.size(), kLogViewerBytes);
    EXPECT_EQ(shown.rfind(L"line ", 0), 0u) << "starts at a line's beginning";
    const std::size_t lastLine = big.rfind("line ");
    EXPECT_TRUE(shown.ends_with(Latin1(big.substr(lastLine)))) << "ends with the file's last line";
    // Twenty characters take in the whole line number and the space after it, so the search finds
    // one line only.
    const std::size_t firstShown = big.find(std::string(shown.begin(), shown.begin() + 20));
    EXPECT_GT(firstShown, big.size() - kLogViewerBytes);
    EXPECT_LT(firstShown, big.size() - kLogViewerBytes + 40) << "only the cut line is dropped";

    // A read error passes through to the caller instead of showing as an empty log.
    BytesFile broken("x");
    broken.fail = true;
    EXPECT_THROW(LogViewerContent(broken, Latin1), KioskError);
}

} // namespace
