// KioskReport: a usage report (HTML with charts, and a CSV of the calls) from the session logs of
// one terminal or a whole fleet. The same source builds the Windows console program and the
// native one; everything it does is in core/report.
#include <iostream>
#include <string>
#include <vector>

#include "kiosk_version.h"
#include "report/report_run.h"

#ifdef _WIN32
#include "base/system_library.h"
#include "base/text.h"
#endif

namespace {

int Run(const std::vector<std::string>& args) {
    kiosk::report::Options options;
    std::string error;
    if (!kiosk::report::ParseOptions(args, options, error)) {
        std::cerr << "KioskReport: " << error << "\n" << kiosk::report::kUsage;
        return 2;
    }
    if (options.help) {
        std::cout << kiosk::report::kUsage;
        return 0;
    }
    const std::string generator = "KioskReport " + std::to_string(KIOSK_VERSION_MAJOR) + "." +
                                  std::to_string(KIOSK_VERSION_MINOR) + "." + std::to_string(KIOSK_VERSION_BUILD);
    return kiosk::report::RunReport(options, generator, std::cerr);
}

} // namespace

#ifdef _WIN32
// wmain: the arguments (paths, terminal names) arrive as UTF-16 and are passed on as UTF-8.
int wmain(int argc, wchar_t** argv) {
    kiosk::win::TakeWorkingFolderOutOfLibrarySearch();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(kiosk::ToUtf8(argv[i]));
    return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
