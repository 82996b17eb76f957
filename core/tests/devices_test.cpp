/*
 * Covers the path of a device choice from the control's text lists through the dialog into the
 * registry, and back from the registry to the control at a later start. The first tests take the
 * pure helpers alone: splitting a list into lines, finding a name in it and comparing without
 * regard to case. The dialog tests then run ShowHardwareDialog against a fake view, control and
 * registry that share one Recorder, so a single list of calls proves the order across them. The
 * last tests feed stored values to ApplyStoredDevices and check which calls and problems result.
 */
#include <gtest/gtest.h>

#include "control/devices.h"
#include "fakes.h"
#include "base/text.h"

using namespace kiosk;
using namespace kiosk::test;
using Lines = std::vector<std::wstring>;

namespace {

struct SplitCase {
    const char* name;
    std::wstring text;
    Lines lines;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the raw bytes of the struct. It must stay in the same namespace as the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class DeviceLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(DeviceLines, SplitAsTheListRulesSay) { EXPECT_EQ(SplitDeviceLines(GetParam().text), GetParam().lines); }

// A line end closes an entry rather than separating two, so a final one adds nothing and a lone
// one yields one empty entry. CR LF counts as one end, but LF CR as two: "A\n\rB" gives "A", then
// an empty line closed by the CR, then "B". Empty entries must survive, because dropping them
// would shift the index of each later device.
INSTANTIATE_TEST_SUITE_P(
    Rules, DeviceLines,
    ::testing::Values(SplitCase{"Empty", L"", {}}, SplitCase{"OneWithoutLineEnd", L"Cam", {L"Cam"}},
                      SplitCase{"CrLf", L"A\r\nB", {L"A", L"B"}}, SplitCase{"Cr", L"A\rB", {L"A", L"B"}},
                      SplitCase{"Lf", L"A\nB", {L"A", L"B"}},
                      SplitCase{"MixedEnds", L"A\r\nB\rC\nD", {L"A", L"B", L"C", L"D"}},
                      SplitCase{"FinalLineEndAddsNothing", L"A\r\nB\r\n", {L"A", L"B"}},
                      SplitCase{"FinalCrAddsNothing", L"A\r", {L"A"}},
                      SplitCase{"EmptyLineBetweenIsAnEntry", L"A\r\n\r\nB", {L"A", L"", L"B"}},
                      SplitCase{"LfCrIsTwoLineEnds", L"A\n\rB", {L"A", L"", L"B"}},
                      SplitCase{"OnlyALineEnd", L"\r\n", {L""}},
                      SplitCase{"TwoLineEnds", L"\n\n", {L"", L""}},
                      SplitCase{"BlanksKept", L" A \r\n", {L" A "}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SelectCase {
    const char* name;
    std::wstring inUse;
    int expected;
};

void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class DeviceSelection : public ::testing::TestWithParam<SelectCase> {};

TEST_P(DeviceSelection, WholeNameWithoutRegardToCase) {
    // Entries 1 and 5 differ only in case, which shows that the first match wins. Index 0 is the
    // "None" entry and also the answer when nothing matches, so a result of 0 does not tell the
    // two apart. An empty name is looked up like any other and finds entry 4.
    const Lines entries = {L"None", L"USB Camera", L"Kamera \u00c4\u00d6\u00dc", L"\u041a\u0430\u043c\u0435\u0440\u0430",
                           L"", L"usb camera"};
    EXPECT_EQ(SelectDevice(GetParam().inUse, entries), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DeviceSelection,
    ::testing::Values(SelectCase{"Exact", L"USB Camera", 1}, SelectCase{"OtherCaseFirstMatchWins", L"usb CAMERA", 1},
                      SelectCase{"Latin1Letters", L"KAMERA \u00e4\u00f6\u00fc", 2},
                      SelectCase{"Cyrillic", L"\u041a\u0410\u041c\u0415\u0420\u0410", 3},
                      SelectCase{"PartOfANameIsNoMatch", L"USB", 0}, SelectCase{"LongerNameIsNoMatch", L"USB Camera 2", 0},
                      SelectCase{"MissingSelectsNone", L"Other", 0}, SelectCase{"NoneItself", L"none", 0},
                      SelectCase{"EmptyNameFindsTheEmptyEntry", L"", 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceText, CaseFoldingCoversTheCommonAlphabetsAndNothingElse) {
    // Includes pairs that a fixed offset of 0x20 would miss: U+0178 and U+00FF lie in different
    // blocks, U+0141 and U+0142 are neighbours, and the final sigma U+03C2 must equal the capital
    // U+03A3.
    const std::pair<wchar_t, wchar_t> same[] = {
        {L'A', L'a'},         {L'\u00c9', L'\u00e9'}, {L'\u0178', L'\u00ff'}, {L'\u0141', L'\u0142'},
        {L'\u017d', L'\u017e'}, {L'\u0394', L'\u03b4'}, {L'\u03a3', L'\u03c2'}, {L'\u0401', L'\u0451'},
        {L'\u042f', L'\u044f'}, {L'\u0490', L'\u0491'}, {L'\u0531', L'\u0561'}, {L'\u1e00', L'\u1e01'},
        {L'\uff21', L'\uff41'}};
    for (auto [a, b] : same) EXPECT_TRUE(EqualIgnoringCase(std::wstring(1, a), std::wstring(1, b))) << int(a);
    const std::pair<wchar_t, wchar_t> different[] = {
        {L'@', L'`'}, {L'\u00d7', L'\u00f7'}, {L'[', L'{'}, {L'\u0130', L'i'}, {L'1', L'2'}};
    for (auto [a, b] : different) EXPECT_FALSE(EqualIgnoringCase(std::wstring(1, a), std::wstring(1, b))) << int(a);
}

// The dialog window: chooses by name, then presses OK or Cancel; a refused OK is counted.
struct FakeHardwareView : IHardwareView {
    Recorder& rec;
    std::vector<std::pair<DeviceKind, std::wstring>> choose;
    bool pressOk = true;
    int refusedOks = 0;
    Lines shown[3];
    // -1 means the dialog has not been shown, which no real selection can be confused with.
    int shownSelection[3] = {-1, -1, -1};
    explicit FakeHardwareView(Recorder& r) : rec(r) {}
    bool ShowModal(HardwareDialog& model) override {
        rec.calls.push_back(L"dialog shown");
        // Copied before the choices below are made, so the tests see the lists and selections as
        // the dialog first offers them.
        for (DeviceKind kind : kDeviceKinds) {
            shown[static_cast<int>(kind)] = model.List(kind).entries;
            shownSelection[static_cast<int>(kind)] = model.List(kind).selected;
        }
        // A name that is not in the list selects nothing and leaves the earlier selection in
        // place, without failing the test. Check the spelling when adding a case.
        for (const auto& [kind, name] : choose) {
            const Lines& entries = model.List(kind).entries;
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i] == name) model.Select(kind, static_cast<int>(i));
        }
        if (!pressOk) {
            model.FormCloseQuery(false);
            return false;
        }
        // FormCloseQuery(true) is where the model applies the devices, so a refusal by the control
        // surfaces here as an exception while the window is still open.
        try {
            model.FormCloseQuery(true);
        } catch (const KioskError& e) {
            ++refusedOks; // the window would stay open; the test then cancels
            rec.calls.push_back(L"error: " + e.message());
            model.FormCloseQuery(false);
            return false;
        }
        return true;
    }
};

struct HardwareFixture {
    // Declared before the fakes that keep a reference to it, so it is constructed first and
    // destroyed last.
    Recorder rec;
    MemoryRegistry registry;
    FakeControl control{rec};
    FakeHardwareView view{rec};
    HardwareFixture() {
        registry.recorder = &rec;
        // The lists differ on purpose: one ends with a line end, one does not, and one has an
        // empty line in the middle. The camera in use is spelled in another case than its entry.
        control.cameraList = L"Front\r\nRear\r\n";
        control.speakerList = L"Speakers\r\nHeadset";
        control.micList = L"Array\r\n\r\nHeadset Mic";
        control.camera = L"REAR";
        control.speaker = L"Speakers";
        control.microphone = L"";
    }
    // Reads a stored value back as text. The bytes are joined in pairs, low byte first, so 0x46
    // 0x00 becomes "F", and the text is cut at the first terminator. "<absent>" keeps a missing
    // value distinct from one stored as empty text.
    std::wstring Stored(const wchar_t* name) {
        auto it = registry.values.find(name);
        if (it == registry.values.end()) return L"<absent>";
        EXPECT_EQ(it->second.type, static_cast<std::uint32_t>(RegType::Sz));
        std::wstring text;
        for (size_t i = 0; i + 1 < it->second.data.size(); i += 2) text += static_cast<wchar_t>(it->second.data[i] | (it->second.data[i + 1] << 8));
        return text.substr(0, text.find(L'\0'));
    }
};

} // namespace

TEST(HardwareDialogTest, ListsStartWithNoneAndSelectTheDevicesInUse) {
    HardwareFixture f;
    f.view.pressOk = false;
    EXPECT_FALSE(ShowHardwareDialog(f.view, f.registry, kSettingsKey, &f.control));
    EXPECT_EQ(f.view.shown[0], (Lines{L"None", L"Front", L"Rear"}));
    EXPECT_EQ(f.view.shown[1], (Lines{L"None", L"Speakers", L"Headset"}));
    EXPECT_EQ(f.view.shown[2], (Lines{L"None", L"Array", L"", L"Headset Mic"}));
    EXPECT_EQ(f.view.shownSelection[0], 2); // "REAR" in use selects "Rear"
    EXPECT_EQ(f.view.shownSelection[1], 1);
    EXPECT_EQ(f.view.shownSelection[2], 2); // nothing in use: the empty entry is the equal one
}

TEST(HardwareDialogTest, OkAppliesEveryKindInOrderBeforeStoringTheThreeValues) {
    HardwareFixture f;
    // "None" and the empty entry are different choices: the first leads to XDeselectSpeaker(), the
    // second to SetMicrophone() with an empty name.
    f.view.choose = {{DeviceKind::Camera, L"Front"}, {DeviceKind::Speaker, L"None"}, {DeviceKind::Microphone, L""}};
    EXPECT_TRUE(ShowHardwareDialog(f.view, f.registry, kSettingsKey, &f.control));
    // All device calls come before the first write, so a device that is refused leaves the stored
    // settings as they were.
    EXPECT_EQ(f.rec.calls, (Lines{L"dialog shown", L"SetCamera(Front)", L"XDeselectSpeaker()", L"SetMicrophone()",
                                  L"write Camera", L"write Speaker", L"write Microphone"}));
    EXPECT_EQ(f.Stored(L"Camera"), L"Front");
    EXPECT_EQ(f.Stored(L"Speaker"), L"None");
    EXPECT_EQ(f.Stored(L"Microphone"), L"");
    EXPECT_EQ(f.registry.values.size(), 3u); // with no settings key, the key holds only these
    EXPECT_EQ(f.registry.openKeys, 0);
}

TEST(HardwareDialogTest, CancelTouchesNeitherControlNorRegistry) {
    HardwareFixture f;
    f.view.choose = {{DeviceKind::Camera, L"Front"}};
    f.view.pressOk = false;
    EXPECT_FALSE(ShowHardwareDialog(f.view, f.registry, kSettingsKey, &f.control));
    EXPECT_EQ(f.rec.calls, (Lines{L"dialog shown"}));
    EXPECT_TRUE(f.registry.values.empty());
}

TEST(HardwareDialogTest, DeviceMissingFromItsListIsDeselectedAndStoredAsNone) {
    HardwareFixture f;
    f.control.camera = L"Unplugged";
    f.control.cameraList = L"";
    EXPECT_TRUE(ShowHardwareDialog(f.view, f.registry, kSettingsKey, &f.control));
    EXPECT_EQ(f.view.shown[0], (Lines{L"None"}));
    // Call 0 is "dialog shown". The unknown name fell back to entry 0, and OK turns that entry
    // into a deselect call.
    EXPECT_EQ(f.rec.calls[1], L"XDeselectCamera()");
    EXPECT_EQ(f.Stored(L"Camera"), L"None");
}

TEST(HardwareDialogTest, FailuresAreReportedAndNothingLooksStored) {
    { // no control: the error, and nothing is asked or shown
        HardwareFixture f;
        try {
            ShowHardwareDialog(f.view, f.registry, kSettingsKey, nullptr);
            ADD_FAILURE();
        } catch (const KioskError& e) {
            EXPECT_EQ(e.message(), L"sERR_UNDEFINED_PARLEX");
        }
        EXPECT_TRUE(f.rec.calls.empty());
    }
    { // the control refuses a device: OK is refused (the window stays open and shows it), the
      // refusal is in the log as every error shown is, and nothing is stored
        HardwareFixture f;
        // The camera comes first and is already set when the speaker is refused. The expected
        // calls show that it is not set back and that the microphone is not reached.
        f.control.failing = L"SetSpeaker";
        f.view.choose = {{DeviceKind::Speaker, L"Headset"}};
        EXPECT_FALSE(ShowHardwareDialog(f.view, f.registry, kSettingsKey, &f.control,
                                        [&](const std::wstring& line) { f.rec.calls.push_back(L"log " + line); }));
        EXPECT_EQ(f.view.refusedOks, 1);
        EXPECT_EQ(f.rec.calls, (Lines{L"dialog shown", L"SetCamera(Rear)", L"log OnAppException: SetSpeaker failed",
                                      L"error: SetSpeaker failed"}));
        EXPECT_TRUE(f.registry.values.empty());
    }
    { // the key can be neither opened nor created: said, not swallowed
        HardwareFixture f;
        f.registry.canCreate = false;
        try {
            // The fake view catches a KioskError thrown while closing, so this one can arrive here
            // only because storing happens outside FormCloseQuery.
            ShowHardwareDialog(f.view, f.registry, kSettingsKey, &f.control);
            ADD_FAILURE();
        } catch (const KioskError& e) {
            EXPECT_EQ(e.message(), L"Cannot open or create the registry key HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Kiosk");
        }
    }
    { // a failing write names its value; the ones before it stay written
        HardwareFixture f;
        f.registry.failSetOf = L"Speaker";
        try {
            ShowHardwareDialog(f.view, f.registry, kSettingsKey, &f.control);
            ADD_FAILURE();
        } catch (const KioskError& e) {
            EXPECT_EQ(e.message(), L"Failed to set data for 'Speaker'");
        }
        // The writes stop at the first failure: Microphone, which follows Speaker, is not written
        // either.
        EXPECT_EQ(f.registry.writeOrder, (Lines{L"Camera"}));
    }
}

TEST(StoredDevices, AppliedAsStoredWithoutDeselecting) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::wstring, RegValue>> stored;
        Lines calls;
    };
    // The first case stores the microphone first, yet the calls must come as camera, speaker,
    // microphone. A stored "None" is passed to SetCamera as a name, unlike in the dialog, where it
    // deselects. Percent signs in an ExpandSz value are not expanded.
    const std::vector<Case> cases = {
        {"AllThree",
         {{L"Microphone", TextValue(L"Array")}, {L"Camera", TextValue(L"Rear")}, {L"Speaker", TextValue(L"Headset")}},
         {L"SetCamera(Rear)", L"SetSpeaker(Headset)", L"SetMicrophone(Array)"}},
        {"NoneIsPassedOnAsAName", {{L"Camera", TextValue(L"None")}}, {L"SetCamera(None)"}},
        {"OnlySpeaker", {{L"Speaker", TextValue(L"Headset")}}, {L"SetSpeaker(Headset)"}},
        {"ExpandSzTakenLiterally",
         {{L"Camera", RegValue{static_cast<std::uint32_t>(RegType::ExpandSz), TextValue(L"%CAM%").data}}},
         {L"SetCamera(%CAM%)"}},
        {"KeyWithOtherValuesOnly", {{L"Server", TextValue(L"srv")}}, {}},
    };
    for (const auto& tc : cases) {
        HardwareFixture f;
        for (const auto& [name, value] : tc.stored) f.registry.Put(name, static_cast<RegType>(value.type), value.data);
        std::vector<std::wstring> problems;
        // True means that the key was found, even when it holds no device value and no call is
        // made, as in the last case.
        EXPECT_TRUE(ApplyStoredDevices(f.registry, kSettingsKey, &f.control, problems)) << tc.name;
        EXPECT_EQ(f.rec.calls, tc.calls) << tc.name;
        EXPECT_TRUE(problems.empty()) << tc.name;
        EXPECT_EQ(f.registry.openKeys, 0);
    }
}

TEST(StoredDevices, MissingKeyOrControlAndFailuresOfOneKind) {
    HardwareFixture f;
    std::vector<std::wstring> problems;
    EXPECT_FALSE(ApplyStoredDevices(f.registry, kSettingsKey, &f.control, problems));
    EXPECT_TRUE(f.rec.calls.empty());
    // The key is still missing here, so the throw shows that a null control is reported ahead of a
    // missing key, which only returns false.
    EXPECT_THROW(ApplyStoredDevices(f.registry, kSettingsKey, nullptr, problems), KioskError);

    // A damaged camera value and a speaker the control refuses keep the microphone from nothing.
    f.registry.Put(L"Camera", RegType::Dword, {1, 0, 0, 0});
    f.registry.Put(L"Speaker", RegType::Sz, TextValue(L"Gone").data);
    f.registry.Put(L"Microphone", RegType::Sz, TextValue(L"Array").data);
    f.control.failing = L"SetSpeaker";
    // Still true, although two of three kinds failed: each failure becomes one line in problems
    // and the next kind is tried. The list also shows that the two earlier calls added nothing to
    // it.
    EXPECT_TRUE(ApplyStoredDevices(f.registry, kSettingsKey, &f.control, problems));
    EXPECT_EQ(problems, (Lines{L"Invalid data type for 'Camera'", L"SetSpeaker failed"}));
    EXPECT_EQ(f.rec.calls, (Lines{L"SetMicrophone(Array)"}));
}
