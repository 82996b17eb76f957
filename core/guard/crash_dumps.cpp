/*
 * Names crash dumps, picks the old ones to delete and words the log line of a crash, all on
 * strings without touching the disk. IsDumpFileName has to accept the shape that DumpFileName
 * writes, because DumpsToDelete filters with it: a dump it did not recognise would never be
 * deleted.
 */
#include "guard/crash_dumps.h"

#include <algorithm>
#include <cstdio>

namespace kiosk {

std::wstring DumpFileName(const std::wstring& program, const DumpTime& t, std::uint32_t pid) {
    wchar_t text[64];
    // The zero padding makes text order follow time. The part before the process id takes 21
    // characters, the id at most 10 and the ending 4, which fits in 64.
    std::swprintf(text, 64, L"-%04d%02d%02d-%02d%02d%02d-%03d-%u.dmp", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.milliseconds, static_cast<unsigned>(pid));
    return program + text;
}

bool IsDumpFileName(const std::wstring& program, const std::wstring& name) {
    // program, '-', 8 digits, '-', 6 digits, '-', 3 digits, '-', digits, ".dmp"
    if (name.size() < program.size() + 26 || name.compare(0, program.size(), program) != 0) return false;
    const std::wstring rest = name.substr(program.size());
    const wchar_t* shape = L"-DDDDDDDD-DDDDDD-DDD-";
    for (size_t i = 0; shape[i]; ++i) {
        // In bounds, because the length check above leaves at least 26 characters and the shape
        // has 21.
        const wchar_t c = rest[i];
        if (shape[i] == L'D' ? !(c >= L'0' && c <= L'9') : c != shape[i]) return false;
    }
    const std::wstring tail = rest.substr(21);
    if (tail.size() < 5 || tail.compare(tail.size() - 4, 4, L".dmp") != 0) return false;
    return std::all_of(tail.begin(), tail.end() - 4, [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

std::vector<std::wstring> DumpsToDelete(const std::wstring& program, std::vector<std::wstring> names, std::size_t keep) {
    std::erase_if(names, [&](const std::wstring& n) { return !IsDumpFileName(program, n); });
    std::sort(names.begin(), names.end());
    // Leaves a place for the new dump: with keep 5 and seven dumps, room is 4 and the three oldest
    // are returned. A keep of 0 or 1 returns them all.
    const std::size_t room = keep > 0 ? keep - 1 : 0;
    if (names.size() <= room) return {};
    names.resize(names.size() - room);
    return names;
}

std::wstring CrashLogLine(std::uint32_t code, const std::wstring& dumpPath, const std::wstring& error) {
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%08X", static_cast<unsigned>(code));
    // LogEvents::Map takes this line apart by its wording, so both must change together.
    std::wstring line = L"Unhandled exception " + std::wstring(hex) + L"; ";
    if (error.empty()) return line + L"crash dump written to " + dumpPath;
    return line + L"no crash dump written: " + error;
}

} // namespace kiosk
