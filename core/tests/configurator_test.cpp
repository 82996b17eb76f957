/*
 * Drives the Configurator without a window: the view is a set of plain maps, and the registry,
 * protector and control are fakes in memory. A test stores settings, opens the model so that it
 * fills the view, changes the view's values as a person would and calls the handler of a button.
 * It then looks at the view, the log lines, the recorded calls or the settings loaded back. View
 * and control write to one shared recorder, so the order of calls across both can be checked.
 * Changing a value in the view calls no handler; the test has to do that itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "configurator/configurator.h"
#include "fakes.h"
#include "base/text.h"

using namespace kiosk;
using namespace kiosk::test;
using Lines = std::vector<std::wstring>;

namespace {

// The enumerator's number is the index, so the names must keep the order of CfgText. An enumerator
// added without a name here would read past the end of the array.
const wchar_t* Name(CfgText f) {
    static const wchar_t* names[] = {L"edServer", L"edUser", L"edPassword", L"edConfirmPassword", L"edLogo",
                                     L"edCall", L"edCalling", L"edReject", L"edImageConnecting", L"edBackground",
                                     L"edVideo", L"edCallUserID", L"edCallUserIDList", L"edManager", L"edChatDuration"};
    return names[static_cast<int>(f)];
}

// The dialog's controls as plain values; what the model asks of the window is recorded in order.
struct FakeConfiguratorView : IConfiguratorView {
    Recorder& rec;
    std::map<CfgText, std::wstring> texts;
    std::map<CfgCheck, bool> checks;
    // Starts with no button selected, so an expected index of 0 can only come from the model.
    // callToPanel begins at -1 and page at Chat for the same reason.
    std::map<CfgRadio, int> radios{{CfgRadio::CallTo, -1}, {CfgRadio::Layout, -1}};
    std::map<CfgText, bool> enabled;
    std::map<FileRow, std::wstring> recommendations;
    int callToPanel = -1;
    // Empty until the model says something; comparing it with true or false therefore also fails
    // when SetHardwareAvailable was not called at all.
    std::optional<bool> hardwareAvailable;
    ConfigPage page = ConfigPage::Chat;
    std::optional<CfgText> focus;
    Lines errors;
    int screenWidth = 1920, screenHeight = 1080;
    // What the person picks in the file dialogs; an empty optional is Cancel.
    std::optional<std::wstring> pictureChoice, videoChoice;
    std::vector<std::wstring> pictureFolders;
    std::vector<std::wstring> loadablePictures;
    std::wstring logFileName = L"C:\\users\\k\\AppData\\Roaming\\Veltrane\\Veltrane SDK for Windows\\VeltraneKiosk.exe.log";
    std::vector<std::wstring> existingFiles;
    std::function<bool(HardwareDialog&)> hardwareDialog; // plays the hardware window

    explicit FakeConfiguratorView(Recorder& r) : rec(r) {}
    void SetText(CfgText f, const std::wstring& t) override { texts[f] = t; }
    // operator[] adds an entry for a control that was not set, so such an edit reads as empty, a
    // box as not checked and a radio group as index 0.
    std::wstring Text(CfgText f) override { return texts[f]; }
    void SetChecked(CfgCheck b, bool c) override { checks[b] = c; }
    bool Checked(CfgCheck b) override { return checks[b]; }
    void SetRadio(CfgRadio g, int i) override { radios[g] = i; }
    int Radio(CfgRadio g) override { return radios[g]; }
    void SetEnabled(CfgText f, bool e) override { enabled[f] = e; }
    void ShowCallToPanel(int index) override { callToPanel = index; }
    void SetRecommendation(FileRow row, const std::wstring& text) override { recommendations[row] = text; }
    void SetHardwareAvailable(bool a) override { hardwareAvailable = a; }
    void ShowPage(ConfigPage p) override {
        page = p;
        // Page, focus and error box go to the recorder as well as into members, because the
        // validation tests compare their order and not only the final state.
        rec.calls.push_back(L"page " + Dec(static_cast<int>(p)));
    }
    void Focus(CfgText f) override {
        focus = f;
        rec.calls.push_back(std::wstring(L"focus ") + Name(f));
    }
    void ShowError(const std::wstring& m) override {
        errors.push_back(m);
        rec.calls.push_back(L"error box: " + m);
    }
    void ScreenSize(int& w, int& h) override {
        w = screenWidth;
        h = screenHeight;
    }
    std::optional<std::wstring> RunPictureDialog(const std::wstring& folder) override {
        pictureFolders.push_back(folder);
        return pictureChoice;
    }
    std::optional<std::wstring> RunVideoDialog() override { return videoChoice; }
    bool TestLoadPicture(const std::wstring& path) override {
        for (const auto& p : loadablePictures)
            if (p == path) return true;
        return false;
    }
    bool FileExists(const std::wstring& path) override {
        for (const auto& p : existingFiles)
            if (p == path) return true;
        return false;
    }
    std::wstring LogFileName() override { return logFileName; }
    void ShowLogViewer(const std::wstring& path) override { rec.calls.push_back(L"log viewer " + path); }

    struct HardwareWindow : IHardwareView {
        FakeConfiguratorView& owner;
        explicit HardwareWindow(FakeConfiguratorView& o) : owner(o) {}
        bool ShowModal(HardwareDialog& model) override {
            owner.rec.calls.push_back(L"hardware dialog");
            // Without a script the window behaves as if it was cancelled at once. With one, the
            // test acts on the model just as the person in the window would, and may let its
            // exceptions pass through.
            return owner.hardwareDialog ? owner.hardwareDialog(model) : false;
        }
    };
    std::unique_ptr<IHardwareView> CreateHardwareView() override { return std::make_unique<HardwareWindow>(*this); }
    // Stays empty as long as the model does not report any held controls, which is different from
    // reporting an empty set.
    std::optional<PolicyHeldControls> policyHeld;
    std::wstring policyNote;
    void ShowPolicyHeld(const PolicyHeldControls& held, const std::wstring& note) override {
        policyHeld = held;
        policyNote = note;
    }
};

// The order of the members matters: rec comes before control and view, which keep references to
// it, and model comes last so that it is destroyed before the registry, protector, control and
// view it works on.
struct ConfiguratorFixture {
    Recorder rec;
    MemoryRegistry registry;
    FakeProtector protector;
    FakeControl control{rec};
    FakeConfiguratorView view{rec};
    Lines logged;
    std::unique_ptr<Configurator> model;

    ConfiguratorFixture() { registry.recorder = nullptr; }
    void Store(const TMarkupConfig& c) { SaveSettings(registry, protector, c); }
    // Runs the two form events in the order of a real dialog. Store must come before it, since the
    // controls are filled here. Clearing writeOrder at the end drops the writes of Store, so that
    // what it holds later was written by the model.
    Configurator& Open(bool withControl = true) {
        model = std::make_unique<Configurator>(Configurator::Deps{
            registry, protector, withControl ? &control : nullptr, [this](const std::wstring& line) { logged.push_back(line); }});
        model->FormCreate(view);
        model->FormShow();
        registry.writeOrder.clear();
        return *model;
    }
    // Reads back through LoadSettings with the same protector, so the stored password returns as
    // plain text and whole records can be compared.
    TMarkupConfig Load() {
        TMarkupConfig c;
        LoadSettings(registry, protector, c);
        return c;
    }
    // Fills what the checks require.
    void Valid() {
        // Only the user, both passwords and the call type are needed: calling from the address
        // book asks for no user id. Tests of a failing save need this, as a failed check would
        // return before anything is written.
        view.texts[CfgText::User] = L"kiosk7";
        view.texts[CfgText::Password] = view.texts[CfgText::ConfirmPassword] = L"secret";
        view.radios[CfgRadio::CallTo] = ctAB;
    }
};

// Gives a value to 23 members, as many as one save writes, so comparing whole records shows a
// value that was lost on the way. The layout is 6 on purpose: its radio index is 2, which reveals
// a mix-up of index and stored number.
TMarkupConfig Stored() {
    TMarkupConfig c;
    c.bShowContent = true;
    c.sImageLogo = L"C:\\pics\\logo.png";
    c.sImageCall = L"call.png";
    c.sImageCalling = L"calling.png";
    c.sImageReject = L"reject.png";
    c.sImageConnecting = L"connecting.png";
    c.sImageBackgound = L"bg.png";
    c.sVideo = L"promo.avi";
    c.sServer = L"srv";
    c.sUser = L"kiosk7";
    c.sPassword = L"pw";
    c.iCallToType = ctUsersList;
    c.sCallTo = L"op1, op2";
    c.bForcedPortrait = true;
    c.bNotifyManager = false;
    c.sManager = L"boss@srv";
    c.bShowChat = false;
    c.iChatDuration = 30;
    c.bWriteLog = true;
    c.bContinueCalling = true;
    c.iInviteDuration = 17;
    c.iAttemptsCnt = 9;
    c.iLayout = 6;
    return c;
}

} // namespace

// Nothing is stored before Open, so the values come from a registry without the kiosk's key.
TEST(ConfiguratorFill, FirstStartShowsPageZeroAndTheFirstStartValues) {
    ConfiguratorFixture f;
    f.Open();
    EXPECT_EQ(f.view.page, ConfigPage::ServerAndAuthorization);
    for (CfgText t : {CfgText::Server, CfgText::User, CfgText::Password, CfgText::ConfirmPassword, CfgText::Logo,
                      CfgText::Video, CfgText::CallUserID, CfgText::CallUserIDList, CfgText::Manager})
        EXPECT_EQ(f.view.texts[t], L"") << Name(t);
    EXPECT_TRUE(f.view.checks[CfgCheck::ShowChatMessages]);
    EXPECT_FALSE(f.view.checks[CfgCheck::WriteLog]);
    EXPECT_FALSE(f.view.checks[CfgCheck::NotifyManager]);
    EXPECT_FALSE(f.view.enabled[CfgText::Manager]);
    EXPECT_EQ(f.view.texts[CfgText::ChatDuration], L"1");
    EXPECT_EQ(f.view.radios[CfgRadio::CallTo], 0);
    EXPECT_EQ(f.view.callToPanel, 0);
    EXPECT_EQ(f.view.radios[CfgRadio::Layout], 0); // the loaded layout is 0
    EXPECT_EQ(f.view.hardwareAvailable, true);
    EXPECT_TRUE(f.view.errors.empty());
    EXPECT_TRUE(f.model->Config().bFirstStart);
}

TEST(ConfiguratorFill, StoredValuesFillTheirControls) {
    ConfiguratorFixture f;
    f.Store(Stored());
    f.Open(false);
    EXPECT_EQ(f.view.texts[CfgText::Logo], L"C:\\pics\\logo.png");
    EXPECT_EQ(f.view.texts[CfgText::Background], L"bg.png");
    EXPECT_EQ(f.view.texts[CfgText::Video], L"promo.avi");
    EXPECT_EQ(f.view.texts[CfgText::Server], L"srv");
    EXPECT_EQ(f.view.texts[CfgText::Password], L"pw");
    EXPECT_EQ(f.view.texts[CfgText::ConfirmPassword], L"pw");
    EXPECT_EQ(f.view.radios[CfgRadio::CallTo], 1);
    // The stored type is the list, so only the list's edit gets the text; the edit for one user
    // stays empty.
    EXPECT_EQ(f.view.texts[CfgText::CallUserID], L"");
    EXPECT_EQ(f.view.texts[CfgText::CallUserIDList], L"op1, op2");
    EXPECT_TRUE(f.view.checks[CfgCheck::ForcedPortrait]);
    EXPECT_EQ(f.view.texts[CfgText::Manager], L"boss@srv");
    // The manager's name is shown although notifying is off. Only the edit is disabled, so the
    // name is not lost when the settings are stored.
    EXPECT_FALSE(f.view.enabled[CfgText::Manager]);
    EXPECT_FALSE(f.view.checks[CfgCheck::ShowChatMessages]);
    EXPECT_EQ(f.view.texts[CfgText::ChatDuration], L"30");
    EXPECT_TRUE(f.view.checks[CfgCheck::WriteLog]);
    EXPECT_EQ(f.view.radios[CfgRadio::Layout], 2);
    EXPECT_EQ(f.view.hardwareAvailable, false); // no control: no "Hardware", no "Show..."
}

TEST(ConfiguratorFill, RadioAndNumberRules) {
    struct Case {
        TCallToType callTo;
        std::int32_t layout, chat;
        int callToIndex, layoutIndex;
        const wchar_t* chatShown;
    };
    // Chat durations are shown within 1 to 120: 0 and -7 become 1, 500 becomes 120. Layouts 0 and
    // 1 are their own index, 2 and 6 both select index 2, and a negative layout selects none. Call
    // types beyond ctAB, here 3 and 255, show the address book at index 2.
    const Case cases[] = {
        {ctUser, 0, 0, 0, 0, L"1"},       {ctUsersList, 1, 500, 1, 1, L"120"}, {ctAB, 2, 120, 2, 2, L"120"},
        {static_cast<TCallToType>(3), 6, 1, 2, 2, L"1"}, {static_cast<TCallToType>(255), -1, -7, 2, -1, L"1"},
        {ctUser, -5, 59, 0, -1, L"59"},
    };
    for (const Case& tc : cases) {
        ConfiguratorFixture f;
        TMarkupConfig c = Stored();
        c.iCallToType = tc.callTo;
        c.iLayout = tc.layout;
        c.iChatDuration = tc.chat;
        f.Store(c);
        f.Open();
        EXPECT_EQ(f.view.radios[CfgRadio::CallTo], tc.callToIndex) << int(tc.callTo);
        EXPECT_EQ(f.view.radios[CfgRadio::Layout], tc.layoutIndex) << tc.layout;
        EXPECT_EQ(f.view.texts[CfgText::ChatDuration], tc.chatShown) << tc.chat;
    }
}

TEST(ConfiguratorFill, RecommendedSizesComeFromTheStoredSettingsAndTheScreen) {
    struct Case {
        int w, h;
        bool forcedPortrait;
        std::map<FileRow, PictureSize> sizes;
    };
    // In the landscape rows the video height is the width times 9/16 rounded down: 1272 gives 715
    // and 730 gives 410. The background there is 80 less than the screen's height: 1080 gives 1000
    // and 768 gives 688. The portrait row does not follow the 9/16 rule: its 768 wide video is
    // 1048 high.
    const Case cases[] = {
        {1920, 1080, false,
         {{FileRow::Logo, {1272, 140}}, {FileRow::Call, {1272, 98}}, {FileRow::Connecting, {1272, 98}},
          {FileRow::Background, {1920, 1000}}, {FileRow::Video, {1272, 715}}}},
        {1366, 768, false, {{FileRow::Reject, {730, 98}}, {FileRow::Video, {730, 410}}, {FileRow::Background, {1366, 688}}}},
        {768, 1366, true, {{FileRow::Logo, {768, 140}}, {FileRow::Video, {768, 1048}}}},
    };
    for (const Case& tc : cases) {
        ConfiguratorFixture f;
        TMarkupConfig c;
        c.bForcedPortrait = tc.forcedPortrait;
        // Stored before Open, because the sizes depend on the stored orientation and not on the
        // box in the dialog.
        f.Store(c);
        f.view.screenWidth = tc.w;
        f.view.screenHeight = tc.h;
        f.Open();
        // One text for each of the seven file rows, including those the case lists no size for.
        EXPECT_EQ(f.view.recommendations.size(), 7u);
        for (const auto& [row, size] : tc.sizes)
            EXPECT_EQ(f.view.recommendations[row], RecommendedText(size)) << tc.w << "x" << tc.h << " row " << int(row);
    }
    EXPECT_EQ(RecommendedText({1272, 140}), L"Recommended: Width=1272, Height=140");
}

TEST(ConfiguratorFill, UnreadableValuesAreNamedOnceAndReadableOnesAreShown) {
    ConfiguratorFixture f;
    f.Store(Stored());
    // A number where text belongs, and below it text where a number belongs: both types are wrong,
    // though the text "6" would make a valid layout.
    f.registry.Put(L"Server", RegType::Dword, {1, 0, 0, 0});
    f.registry.Put(L"Layout", RegType::Sz, TextValue(L"6").data);
    f.Open();
    EXPECT_EQ(f.view.texts[CfgText::User], L"kiosk7"); // after the bad one: still read
    EXPECT_EQ(f.view.texts[CfgText::Server], L"");
    // An unreadable layout falls back to 1, whereas a first start without stored settings shows 0.
    EXPECT_EQ(f.view.radios[CfgRadio::Layout], 1); // the default layout
    ASSERT_EQ(f.view.errors.size(), 1u);
    // Both names stand in one box, in the order of reading, so the person has a single message to
    // close. The log gets a line for each of them.
    EXPECT_NE(f.view.errors[0].find(L"\nInvalid data type for 'Server'\nInvalid data type for 'Layout'"), std::wstring::npos);
    EXPECT_EQ(f.logged, (Lines{L"OnAppException: Invalid data type for 'Server'", L"OnAppException: Invalid data type for 'Layout'"}));
}

namespace {

// What is typed into the checked fields and what must follow: the message, the page turned to and
// the edit that gets the focus. With a null message the input passes, and page and focus are not
// looked at.
struct ValidationCase {
    const char* name;
    std::wstring user, password, confirm;
    int callTo;
    std::wstring callUser, callList;
    const wchar_t* message; // nullptr: passes
    ConfigPage page;
    CfgText focus;
};

// Makes GoogleTest print the case's name instead of its raw bytes. It is found by
// argument-dependent lookup, so it has to stay in the namespace of ValidationCase.
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class Validation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, FirstFailingCheckShowsItsMessageThenPageThenFocus) {
    const ValidationCase& tc = GetParam();
    ConfiguratorFixture f;
    Configurator& m = f.Open();
    f.view.texts[CfgText::User] = tc.user;
    f.view.texts[CfgText::Password] = tc.password;
    f.view.texts[CfgText::ConfirmPassword] = tc.confirm;
    f.view.radios[CfgRadio::CallTo] = tc.callTo;
    f.view.texts[CfgText::CallUserID] = tc.callUser;
    f.view.texts[CfgText::CallUserIDList] = tc.callList;
    // Starts on a page that no check turns to, so the expected page cannot be there by chance.
    f.view.page = ConfigPage::Chat;
    // Open has already recorded its own calls; from here on the list holds only what OK causes.
    f.rec.calls.clear();
    const bool ok = m.actOKExecute();
    if (!tc.message) {
        EXPECT_TRUE(ok);
        EXPECT_TRUE(f.rec.calls.empty());
        EXPECT_FALSE(f.registry.writeOrder.empty());
        return;
    }
    EXPECT_FALSE(ok);
    // The order is part of the rule: the message comes first, and the page must be turned before
    // the edit on it can take the focus.
    EXPECT_EQ(f.rec.calls, (Lines{std::wstring(L"error box: ") + tc.message, L"page " + Dec(static_cast<int>(tc.page)),
                                  std::wstring(L"focus ") + Name(tc.focus)}));
    EXPECT_TRUE(f.registry.writeOrder.empty()); // nothing stored
}

// The checks run in a fixed order: user, equal passwords, blank password, then the call's user id.
// An empty user with passwords a and b is therefore reported as the user. Passwords are compared
// untrimmed, so "pw" and "pw " differ, while two single blanks are equal and fail only as an empty
// password. For the user id only the edit of the selected type counts: the filled list does not
// help a blank single user.
INSTANTIATE_TEST_SUITE_P(
    Rules, Validation,
    ::testing::Values(
        ValidationCase{"UserBlank", L" \t", L"pw", L"pw", 2, L"", L"", L"Field \"User ID\" not be empty",
                       ConfigPage::ServerAndAuthorization, CfgText::User},
        ValidationCase{"UserCheckedBeforeMismatch", L"", L"a", L"b", 2, L"", L"", L"Field \"User ID\" not be empty",
                       ConfigPage::ServerAndAuthorization, CfgText::User},
        ValidationCase{"Mismatch", L"u", L"pw", L"pW", 0, L"", L"", L"Passwords do not match. Please try again",
                       ConfigPage::ServerAndAuthorization, CfgText::Password},
        ValidationCase{"MismatchByBlanksOnly", L"u", L"pw", L"pw ", 2, L"", L"", L"Passwords do not match. Please try again",
                       ConfigPage::ServerAndAuthorization, CfgText::Password},
        ValidationCase{"BothBlankIsNoMismatch", L"u", L" ", L" ", 2, L"", L"", L"Field \"Password\" not be empty",
                       ConfigPage::ServerAndAuthorization, CfgText::Password},
        ValidationCase{"OneUserBlank", L"u", L"pw", L"pw", 0, L"\r\n", L"op1, op2", L"Field \"User id\" not be empty",
                       ConfigPage::Call, CfgText::CallUserID},
        ValidationCase{"ListBlank", L"u", L"pw", L"pw", 1, L"op1", L"  ", L"Field \"User id\" not be empty",
                       ConfigPage::Call, CfgText::CallUserIDList},
        ValidationCase{"AddressBookNeedsNoUserId", L"u", L"pw", L"pw", 2, L"", L"", nullptr, {}, {}},
        ValidationCase{"BlanksAroundTheUserPass", L" u ", L"pw", L"pw", 0, L"op1", L"", nullptr, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(ConfiguratorStore, EveryControlIsStoredAndWhatIsNotShownGoesBackAsLoaded) {
    ConfiguratorFixture f;
    f.Store(Stored());
    Configurator& m = f.Open();
    auto& v = f.view;
    // The blanks around server and user must come back from the registry: validation trims only to
    // see whether a field is empty, and storing keeps the text as typed.
    v.texts[CfgText::Server] = L" new server ";
    v.texts[CfgText::User] = L" kiosk8 ";
    v.texts[CfgText::Password] = v.texts[CfgText::ConfirmPassword] = L"n\u00e9w";
    v.texts[CfgText::Logo] = L"";
    v.radios[CfgRadio::CallTo] = ctUser;
    v.texts[CfgText::CallUserID] = L"op3";
    v.checks[CfgCheck::ForcedPortrait] = false;
    v.checks[CfgCheck::NotifyManager] = true;
    v.checks[CfgCheck::ShowChatMessages] = true;
    // Typed by the person and above the range, so it is stored as 120.
    v.texts[CfgText::ChatDuration] = L"500";
    v.checks[CfgCheck::WriteLog] = false;
    v.radios[CfgRadio::Layout] = 1;
    ASSERT_TRUE(m.actOKExecute());
    // Starts from the stored record and changes only what was edited above, so members without a
    // control are compared with their loaded values too.
    TMarkupConfig expected = Stored();
    expected.sServer = L" new server ";
    expected.sUser = L" kiosk8 ";
    expected.sPassword = L"n\u00e9w";
    expected.sImageLogo = L"";
    expected.iCallToType = ctUser;
    expected.sCallTo = L"op3"; // the list typed before is lost
    expected.bForcedPortrait = false;
    expected.bNotifyManager = true;
    expected.bShowChat = true;
    expected.iChatDuration = 120;
    expected.bWriteLog = false;
    expected.iLayout = 1;
    EXPECT_EQ(f.Load(), expected); // bShowContent, bContinueCalling, iInviteDuration, iAttemptsCnt as loaded
    // A save writes the complete record, not just the values that changed.
    EXPECT_EQ(f.registry.writeOrder.size(), 23u);
    // The password passes through the protector and is stored as bytes, unlike the other texts.
    EXPECT_EQ(f.registry.values[L"Password"].type, static_cast<std::uint32_t>(RegType::Binary));
}

TEST(ConfiguratorStore, EdgeCasesOfCallToLayoutAndChat) {
    struct Case {
        const char* name;
        TCallToType storedType;
        std::int32_t storedLayout, storedChat;
        TCallToType type;
        std::wstring callTo;
        std::int32_t layout, chat;
    };
    // These rows press OK without touching a control. Layout 6 shows as index 2 and comes back as
    // 6, but -5 shows as no selection and comes back as -1. A chat duration of 0 was shown as 1
    // and is stored so, while 500 was shown as 120 and still stays 500. Type 3 shows the address
    // book and is stored as ctAB, which has no text of its own.
    const Case cases[] = {
        {"CallToType3StoresAddressBookAndEmpty", static_cast<TCallToType>(3), 1, 5, ctAB, L"", 1, 5},
        {"Layout6StaysAndChat0Becomes1", ctAB, 6, 0, ctAB, L"", 6, 1},
        {"NegativeLayoutUntouchedIsMinusOneAndChat500Stays", ctAB, -5, 500, ctAB, L"", -1, 500},
        {"ListKept", ctUsersList, 0, 7, ctUsersList, L"op1, op2", 0, 7},
    };
    for (const Case& tc : cases) {
        ConfiguratorFixture f;
        TMarkupConfig c = Stored();
        c.iCallToType = tc.storedType;
        c.iLayout = tc.storedLayout;
        c.iChatDuration = tc.storedChat;
        f.Store(c);
        ASSERT_TRUE(f.Open().actOKExecute()) << tc.name;
        const TMarkupConfig stored = f.Load();
        EXPECT_EQ(stored.iCallToType, tc.type) << tc.name;
        EXPECT_EQ(stored.sCallTo, tc.callTo) << tc.name;
        EXPECT_EQ(stored.iLayout, tc.layout) << tc.name;
        EXPECT_EQ(stored.iChatDuration, tc.chat) << tc.name;
    }
}

TEST(ConfiguratorStore, AChatDurationAboveTheFieldsRangeIsCutOnlyWhenThePersonChangesIt) {
    struct Case {
        const char* name;
        std::int32_t stored;
        const wchar_t* typed; // null: the field is left as shown
        std::int32_t expected;
    };
    // A stored 600 is shown as 120. If the field still says 120 at OK, 600 is kept; typing 500 is
    // a change and is cut to 120, and clearing the field gives the minimum of 1. A stored 0 has no
    // such protection: it is shown and stored as 1.
    const Case cases[] = {
        {"600 left as shown", 600, nullptr, 600},
        {"3600 left as shown", 3600, nullptr, 3600},
        {"600 changed to 30", 600, L"30", 30},
        {"600 changed to 500: the field's range", 600, L"500", 120},
        {"600 cleared", 600, L"", 1},
        {"120 left", 120, nullptr, 120},
        {"0 left: brought into the range", 0, nullptr, 1},
    };
    for (const Case& tc : cases) {
        ConfiguratorFixture f;
        TMarkupConfig c = Stored();
        c.iChatDuration = tc.stored;
        f.Store(c);
        Configurator& m = f.Open();
        EXPECT_EQ(f.view.texts[CfgText::ChatDuration], std::to_wstring(std::clamp(tc.stored, 1, 120))) << tc.name;
        if (tc.typed) f.view.texts[CfgText::ChatDuration] = tc.typed;
        ASSERT_TRUE(m.actOKExecute()) << tc.name;
        EXPECT_EQ(f.Load().iChatDuration, tc.expected) << tc.name;
    }
}

TEST(ConfiguratorStore, FailingSaveIsReportedAndKeepsTheDialogOpen) {
    { // the key can be neither opened nor created
        ConfiguratorFixture f;
        Configurator& m = f.Open();
        f.Valid();
        // Set after Open, so that only the save meets the failure.
        f.registry.canCreate = false;
        EXPECT_FALSE(m.actOKExecute());
        const std::wstring message =
            L"Cannot open or create the registry key HKEY_CURRENT_USER\\SOFTWARE\\Veltrane\\Kiosk: the settings were not stored";
        EXPECT_EQ(f.view.errors, (Lines{message}));
        EXPECT_EQ(f.logged, (Lines{L"OnAppException: " + message}));
    }
    { // a write fails: its message; the values before it stay written
        ConfiguratorFixture f;
        Configurator& m = f.Open();
        f.Valid();
        f.registry.failSetOf = L"Manager";
        EXPECT_FALSE(m.actOKExecute());
        EXPECT_EQ(f.view.errors, (Lines{L"Failed to set data for 'Manager'"}));
        // "Notify manager" is the value written just before "Manager": the save stops at the first
        // failure and does not go on with the rest.
        EXPECT_EQ(f.registry.writeOrder.back(), L"Notify manager");
    }
}

TEST(ConfiguratorFiles, ChooseImageFileKeepsTheOldPathUnlessANewPictureLoads) {
    struct Case {
        const char* name;
        std::wstring before;
        std::optional<std::wstring> chosen;
        bool loads;
        std::wstring folder, after;
        bool invalidBox;
    };
    // The folder handed to the dialog is that of the current path with its backslash, or empty
    // when the path names none. Only a chosen file that loads replaces the path; one that does not
    // load brings up the error box and leaves the old path in place.
    const Case cases[] = {
        {"Cancelled", L"C:\\pics\\old.png", std::nullopt, false, L"C:\\pics\\", L"C:\\pics\\old.png", false},
        {"Loads", L"C:\\pics\\old.png", L"D:\\new.png", true, L"C:\\pics\\", L"D:\\new.png", false},
        {"NotAPicture", L"C:\\pics\\old.png", L"D:\\fake.png", false, L"C:\\pics\\", L"C:\\pics\\old.png", true},
        {"EmptyPathStartsWhereTheDialogLikes", L"", L"D:\\new.png", true, L"", L"D:\\new.png", false},
        {"BareNameHasNoFolder", L"old.png", std::nullopt, false, L"", L"old.png", false},
    };
    for (const Case& tc : cases) {
        ConfiguratorFixture f;
        Configurator& m = f.Open();
        f.view.texts[CfgText::Background] = tc.before;
        f.view.pictureChoice = tc.chosen;
        // The optional may be read here because the rows that load also have a choice.
        if (tc.loads) f.view.loadablePictures = {*tc.chosen};
        m.btnSelectClick(FileRow::Background);
        EXPECT_EQ(f.view.pictureFolders, (Lines{tc.folder})) << tc.name;
        EXPECT_EQ(f.view.texts[CfgText::Background], tc.after) << tc.name;
        EXPECT_EQ(f.view.errors, tc.invalidBox ? Lines{L"Invalid image format"} : Lines{}) << tc.name;
    }
}

TEST(ConfiguratorFiles, VideoIsTakenUntestedAndClearEmptiesOnlyItsRow) {
    ConfiguratorFixture f;
    f.Store(Stored());
    Configurator& m = f.Open();
    f.view.videoChoice = L"E:\\promo 2.avi";
    m.btnSelectClick(FileRow::Video);
    EXPECT_EQ(f.view.texts[CfgText::Video], L"E:\\promo 2.avi");
    // The picture dialog was not opened, and no file was registered as loadable, so the video's
    // path was taken without a test.
    EXPECT_TRUE(f.view.pictureFolders.empty());
    f.view.videoChoice.reset();
    m.btnSelectClick(FileRow::Video); // cancelled: unchanged
    EXPECT_EQ(f.view.texts[CfgText::Video], L"E:\\promo 2.avi");
    for (const FileRowInfo& row : kFileRows) {
        m.btnClearClick(row.row);
        EXPECT_EQ(f.view.texts[row.edit], L"");
    }
    // Clearing all file rows must leave the other edits alone.
    EXPECT_EQ(f.view.texts[CfgText::Server], L"srv");
}

TEST(ConfiguratorFiles, ShowLogFileViewsAnExistingLogOnly) {
    ConfiguratorFixture f;
    Configurator& m = f.Open();
    f.rec.calls.clear();
    m.btnShowLogFileClick();
    ASSERT_EQ(f.view.errors.size(), 1u);
    // rfind with position 0 tests only the beginning, so the wording after the colon is left open.
    EXPECT_EQ(f.view.errors[0].rfind(L"The log file has not been written yet:", 0), 0u);
    f.view.existingFiles = {f.view.logFileName};
    m.btnShowLogFileClick();
    EXPECT_EQ(f.rec.calls.back(), L"log viewer " + f.view.logFileName);
    // An empty name means that the folder could not be determined, which has its own message and
    // comes before any question whether the file exists.
    f.view.logFileName.clear();
    m.btnShowLogFileClick();
    ASSERT_EQ(f.view.errors.size(), 2u);
    EXPECT_EQ(f.view.errors[1], L"There is no log file: the application data folder is not known");
}

TEST(ConfiguratorControls, ManagerEditFollowsItsBoxAndCallToPanelsFollowTheRadio) {
    ConfiguratorFixture f;
    Configurator& m = f.Open();
    f.view.checks[CfgCheck::NotifyManager] = true;
    // The view only stores the box, so the click has to be passed to the model by hand.
    m.chbNotifyManagerClick();
    EXPECT_TRUE(f.view.enabled[CfgText::Manager]);
    f.view.checks[CfgCheck::NotifyManager] = false;
    m.chbNotifyManagerClick();
    EXPECT_FALSE(f.view.enabled[CfgText::Manager]);
    f.view.radios[CfgRadio::CallTo] = 2;
    m.rgCallToClick();
    EXPECT_EQ(f.view.callToPanel, 2);
}

TEST(ConfiguratorCallTo, SetAndGetFollowTheType) {
    ConfiguratorFixture f;
    Configurator& m = f.Open();
    struct Case {
        int type;
        std::wstring user, list, got;
    };
    // SetCallTo fills the edit of its type and empties the other one, so "old" must vanish from
    // both. The address book and the unknown type 7 have no edit: both are emptied, and GetCallTo
    // gives an empty text.
    const Case cases[] = {{ctUser, L"x", L"", L"x"}, {ctUsersList, L"", L"x", L"x"}, {ctAB, L"", L"", L""}, {7, L"", L"", L""}};
    for (const Case& tc : cases) {
        f.view.texts[CfgText::CallUserID] = L"old";
        f.view.texts[CfgText::CallUserIDList] = L"old";
        m.SetCallTo(tc.type, L"x");
        EXPECT_EQ(f.view.texts[CfgText::CallUserID], tc.user) << tc.type;
        EXPECT_EQ(f.view.texts[CfgText::CallUserIDList], tc.list) << tc.type;
        EXPECT_EQ(m.GetCallTo(tc.type), tc.got) << tc.type;
    }
}

TEST(ConfiguratorHardware, ButtonOpensTheHardwareDialogAndCancelKeepsItsDevices) {
    ConfiguratorFixture f;
    f.control.cameraList = L"Front\r\nRear";
    f.control.camera = L"Front";
    Configurator& m = f.Open();
    f.view.hardwareDialog = [](HardwareDialog& d) {
        // The camera list holds Front and Rear, and 2 selects Rear, so position 0 is not a camera.
        // Closing with true applies the choice to the control and stores it.
        d.Select(DeviceKind::Camera, 2);
        d.FormCloseQuery(true);
        return true;
    };
    f.rec.calls.clear();
    m.actHardwareExecute();
    // Nothing was chosen for speaker and microphone, so they are deselected explicitly instead of
    // being left as they were.
    EXPECT_EQ(f.rec.calls, (Lines{L"hardware dialog", L"SetCamera(Rear)", L"XDeselectSpeaker()", L"XDeselectMic()"}));
    // Cancel of the configurator afterwards stores nothing more: the device values stay as stored.
    EXPECT_EQ(f.registry.writeOrder, (Lines{L"Camera", L"Speaker", L"Microphone"}));
    // Just the three device values exist: the hardware dialog must not store the rest of the
    // configurator's settings.
    EXPECT_EQ(f.registry.values.size(), 3u);
}

TEST(ConfiguratorHardware, FailuresOfTheHardwareDialogAreReportedOverTheConfigurator) {
    ConfiguratorFixture f;
    Configurator& m = f.Open(false);
    m.actHardwareExecute();
    EXPECT_EQ(f.view.errors, (Lines{L"sERR_UNDEFINED_PARLEX"}));

    ConfiguratorFixture g;
    Configurator& n = g.Open();
    // Fails while the lists are being read, so the error belongs to the configurator, which shows
    // and logs it.
    g.control.failing = L"XGetMicList";
    n.actHardwareExecute();
    EXPECT_EQ(g.view.errors, (Lines{L"XGetMicList failed"}));
    EXPECT_EQ(g.logged, (Lines{L"OnAppException: XGetMicList failed"}));

    // A device the control refuses at OK is shown by the hardware window, which stays open; the
    // configurator's log has it too.
    ConfiguratorFixture h;
    Configurator& o = h.Open();
    h.control.failing = L"SetCamera";
    std::wstring shownByTheWindow;
    h.view.hardwareDialog = [&](HardwareDialog& d) {
        d.Select(DeviceKind::Camera, 1);
        try {
            d.FormCloseQuery(true);
        } catch (const KioskError& e) {
            shownByTheWindow = e.message();
        }
        return false; // then cancelled
    };
    // Set after the script was assigned but before it runs; the hardware dialog reads the list
    // only when it is opened below.
    h.control.cameraList = L"Front";
    o.actHardwareExecute();
    EXPECT_EQ(shownByTheWindow, L"SetCamera failed");
    EXPECT_EQ(h.logged, (Lines{L"OnAppException: SetCamera failed"}));
    EXPECT_TRUE(h.view.errors.empty()); // shown once, by the hardware window
}

TEST(ConfiguratorRules, LayoutIndexNumberFieldAndFolder) {
    const std::pair<int, int> layouts[] = {{-1, -1}, {0, 0}, {1, 1}, {2, 6}, {3, 6}};
    for (auto [index, layout] : layouts) EXPECT_EQ(LayoutFromIndex(index), layout) << index;
    // Text that is no number gives the minimum, and so does a number below it: "1x", "-" and "-3"
    // all become 1. Blanks around the number and a plus sign are accepted. Twenty nines do not fit
    // 64 bits and must end at the maximum of 120 instead of wrapping or failing.
    const std::pair<const wchar_t*, int> numbers[] = {{L"5", 5},     {L" 7 ", 7},  {L"", 1},    {L"abc", 1}, {L"0", 1},
                                                      {L"121", 120}, {L"-3", 1},   {L"+8", 8},  {L"1x", 1},  {L"-", 1},
                                                      {L"99999999999999999999", 120}};
    for (auto [text, value] : numbers) EXPECT_EQ(NumberFieldValue(text, 1, 120), value) << ToUtf8(text);
    EXPECT_EQ(FolderOf(L"C:\\a\\b.png"), L"C:\\a\\");
    // A path relative to a drive has no backslash, so the folder ends at the colon.
    EXPECT_EQ(FolderOf(L"C:b.png"), L"C:");
    EXPECT_EQ(FolderOf(L"b.png"), L"");
}

// The organisation's values: shown, held (the dialog is told which controls, with the note), never
// stored into the kiosk's key; the other controls are stored as usual.
namespace {
// A policy store with values for the machine only; the other scope answers with null, which means
// that no policy is set there.
struct OnePolicyKey : IPolicyStore {
    MemoryRegistry values; // its Key reads `values.values`
    std::unique_ptr<IRegistryKey> Open(PolicyScope scope) override {
        if (scope != PolicyScope::Machine) return nullptr;
        // Marks the key as present, because the test fills the values directly and not by creating
        // the key first.
        values.exists = true;
        return values.Open(kSettingsKey);
    }
};
} // namespace

TEST(ConfiguratorPolicy, HeldValuesAreShownLockedAndNeverStored) {
    ConfiguratorFixture f;
    f.Store(Stored());
    OnePolicyKey policy;
    policy.values.values[L"Server"] = TextValue(L"policy.example");
    policy.values.values[L"Manager"] = TextValue(L"chief@srv");
    policy.values.values[L"Promo video"] = TextValue(L"C:\\org\\promo.mp4");
    policy.values.values[L"Layout"] = DwordValue(0);
    policy.values.values[L"Write log"] = DwordValue(1);
    // Built by hand because the fixture's Open passes no policy store. The log callback is left
    // empty, so the model must manage without one.
    f.model = std::make_unique<Configurator>(Configurator::Deps{f.registry, f.protector, &f.control, {}, &policy});
    Configurator& m = *f.model;
    m.FormCreate(f.view);

    EXPECT_EQ(f.view.texts[CfgText::Server], L"policy.example");
    EXPECT_EQ(f.view.texts[CfgText::Manager], L"chief@srv");
    EXPECT_EQ(f.view.texts[CfgText::Video], L"C:\\org\\promo.mp4");
    EXPECT_EQ(f.view.radios[CfgRadio::Layout], 0);
    ASSERT_TRUE(f.view.policyHeld.has_value());
    EXPECT_EQ(f.view.policyNote, L"Set by your organisation");
    // The video appears twice: its edit is held, and so is its file row, whose select and clear
    // buttons must not change the path either.
    const PolicyHeldControls expected{{CfgText::Server, CfgText::Video, CfgText::Manager},
                                      {CfgCheck::WriteLog},
                                      {CfgRadio::Layout},
                                      {FileRow::Video}};
    EXPECT_EQ(*f.view.policyHeld, expected);

    // The manager's edit stays disabled whatever its box says; the video row's buttons do nothing.
    EXPECT_FALSE(f.view.enabled[CfgText::Manager]);
    f.view.checks[CfgCheck::NotifyManager] = true;
    m.chbNotifyManagerClick();
    EXPECT_FALSE(f.view.enabled[CfgText::Manager]);
    m.btnClearClick(FileRow::Video);
    EXPECT_EQ(f.view.texts[CfgText::Video], L"C:\\org\\promo.mp4");
    m.btnClearClick(FileRow::Logo);
    EXPECT_EQ(f.view.texts[CfgText::Logo], L"");

    // Even a held control changed behind the model's back is stored as the kiosk's key had it.
    f.view.texts[CfgText::Server] = L"typed.example";
    f.view.texts[CfgText::User] = L"kiosk8";
    f.view.checks[CfgCheck::WriteLog] = false;
    ASSERT_TRUE(m.actOKExecute()) << (f.view.errors.empty() ? L"" : f.view.errors.front());
    // Load reads only the kiosk's own key and knows nothing of the policy, so it shows what was
    // really written there. A policy value stored by mistake would differ from Stored().
    const TMarkupConfig stored = f.Load();
    const TMarkupConfig before = Stored();
    EXPECT_EQ(stored.sServer, before.sServer);
    EXPECT_EQ(stored.sManager, before.sManager);
    EXPECT_EQ(stored.sVideo, before.sVideo);
    EXPECT_EQ(stored.iLayout, before.iLayout);
    EXPECT_EQ(stored.bWriteLog, before.bWriteLog);
    EXPECT_EQ(stored.sUser, L"kiosk8");
    EXPECT_EQ(stored.sImageLogo, L"");
    // Only the manager's name is held, not the box beside it, so the tick set above is stored.
    EXPECT_TRUE(stored.bNotifyManager);
}

TEST(ConfiguratorPolicy, WithoutPoliciesTheDialogIsNotToldAnything) {
    ConfiguratorFixture f;
    f.Store(Stored());
    f.Open();
    // The view must not be called at all here, not even with an empty set and the note.
    EXPECT_FALSE(f.view.policyHeld.has_value());
    EXPECT_FALSE(f.model->PolicyLocked().Any());
}
