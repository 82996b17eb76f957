#include "configurator/log_viewer.h"

namespace kiosk {

std::uint64_t LogTailOffset(std::uint64_t size) { return size > kLogViewerBytes ? size - kLogViewerBytes : 0; }

std::string_view LogTailFromLineStart(std::string_view bytes, bool readFromInside) {
    if (!readFromInside) return bytes;
    // LF is never part of a multi-byte character in the ANSI code pages, so the byte after it
    // always starts a character.
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) return bytes;
    return bytes.substr(lf + 1);
}

namespace {

bool Unsafe(wchar_t c) {
    if (c == L'\t') return false;
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;
    // Embeddings, overrides and isolates: a line could otherwise show its text reordered.
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::wstring LogViewerText(std::wstring_view decoded) {
    std::wstring text;
    text.reserve(decoded.size() + decoded.size() / 16);
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const wchar_t c = decoded[i];
        if (c == L'\r' || c == L'\n') {
            if (c == L'\r' && i + 1 < decoded.size() && decoded[i + 1] == L'\n') ++i;
            text += L"\r\n";
        } else {
            text += Unsafe(c) ? L'\uFFFD' : c;
        }
    }
    return text;
}

std::wstring LogViewerContent(IByteFile& file, const std::function<std::wstring(std::string_view)>& decode) {
    const std::uint64_t offset = LogTailOffset(file.Size());
    const std::string bytes = file.Read(offset, static_cast<std::size_t>(kLogViewerBytes));
    return LogViewerText(decode(LogTailFromLineStart(bytes, offset > 0)));
}

} // namespace kiosk
