#pragma once
// The configurator's read-only view of the session log: which bytes of the file it shows and how
// they become text that is safe to put into an edit control. The log holds text from outside (chat
// messages, display names, payloads); it is shown, never handed to another program.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kiosk {

// The viewer shows at most the last megabyte of the file.
inline constexpr std::uint64_t kLogViewerBytes = 1024 * 1024;

// Where reading starts in a file of `size` bytes.
std::uint64_t LogTailOffset(std::uint64_t size);

// The part of `bytes` the viewer shows. When they were read from inside the file (offset above 0),
// the part before the first line break is dropped: a line, or a character of a multi-byte code
// page, may have been cut there. A tail without any line break is shown whole.
std::string_view LogTailFromLineStart(std::string_view bytes, bool readFromInside);

// The decoded text as an edit control shows it safely: every line break (CR LF, a lone LF or CR)
// becomes CR LF; NUL (which would end the text), the other control characters but tab, and the
// characters that reorder the direction of text become U+FFFD.
std::wstring LogViewerText(std::wstring_view decoded);

// A file's bytes, as the viewer reads them.
class IByteFile {
public:
    virtual ~IByteFile() = default;
    virtual std::uint64_t Size() = 0;
    // Up to `count` bytes from `offset` (fewer at the end); throws KioskError when it cannot read.
    virtual std::string Read(std::uint64_t offset, std::size_t count) = 0;
};

// What the viewer shows of `file`: the tail, from a line start, decoded by `decode` (the log's own
// code page) and made safe.
std::wstring LogViewerContent(IByteFile& file, const std::function<std::wstring(std::string_view)>& decode);

} // namespace kiosk
