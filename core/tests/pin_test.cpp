// The configurator PIN: the stored hash's format against answers made by another implementation
// (Python's hashlib.pbkdf2_hmac), where the hash in force comes from, the lockout clock, the
// prompt's idle close, and how the kiosk puts the prompt before the configurator.
#include <gtest/gtest.h>

#include <cwctype>

#include "base/text.h"
#include "fakes.h"
#include "pbkdf2_reference.h"
#include "pin/pin_hash.h"
#include "pin/pin_prompt.h"

namespace kiosk {
namespace {

using test::KioskFixture;
using test::ManualTicks;
using test::MemoryPolicyStore;
using test::MemoryRegistry;
using test::ReferencePinCrypto;
using Lines = std::vector<std::wstring>;

// Takes two digits at a time, so "01a0" gives the bytes 01 and a0. An odd digit at the end is
// dropped without notice, and std::stoi throws on a pair that does not start with a hex digit, so
// a mistyped constant may pass as a shorter one.
std::vector<std::uint8_t> FromHex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// The high four bits come first and zeros are kept (0x0f gives "0f"), in lower case, because the
// expected strings are compared character by character.
std::string ToHex(const PinKey& key) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : key) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// One wchar_t for each byte, with no UTF-8 decoding: right for the ASCII hex digits here, but a
// non-ASCII character would come out as several.
std::wstring Wide(std::string_view s) { return std::wstring(s.begin(), s.end()); }

// Made with: bytes([1]) + struct.pack('<I', n) + salt + hashlib.pbkdf2_hmac('sha256', pin, salt, n),
// salt = bytes(range(0xa0, 0xb0)).
constexpr std::string_view kHash2580 =
    "01a0860100a0a1a2a3a4a5a6a7a8a9aaabacadaeafd50d1e396be3cdf09b6f0863e34e8701d405981875e61c7f172638b2cbfd621b";
// The count is little-endian: the digits 41e20100 after the format byte 01 are 0x0001e241 =
// 123457. The parts add up to 1 + 4 + 16 + 32 = 53 bytes, or 106 digits.
constexpr std::string_view kHash024681357913 =
    "0141e20100a0a1a2a3a4a5a6a7a8a9aaabacadaeafaeb07c14dff6b9daa9d246c76328a4ee4aa10e5be1c0e43454e1ce1bda2e91d5";

// The tests' derivation first, since every later answer rests on it.
TEST(PinHash, TheReferenceDerivationGivesHashlibsAnswers) {
    // One iteration tests the first HMAC round alone; 4096 also tests the chaining of rounds,
    // where a mistake would not show at a count of one.
    const struct {
        std::string_view password, salt;
        std::uint32_t iterations;
        std::string_view expected;
    } rows[] = {
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.iterations);
        const PinKey key = test::Pbkdf2Sha256(row.password, reinterpret_cast<const std::uint8_t*>(row.salt.data()),
                                              row.salt.size(), row.iterations);
        EXPECT_EQ(ToHex(key), row.expected);
    }
    // A binary salt 00 01 .. 0f, starting with a zero byte: it would come out wrong if the salt
    // were treated as a C string. The password has twelve digits, the longest a PIN may be.
    PinSalt counting{};
    for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(ToHex(test::Pbkdf2Sha256("123456789012", counting.data(), counting.size(), 2)),
              "752203b704cf9178e8c7341428180394281d4652316ad0021c1da022c666d922");
}

// A hash made elsewhere is read in both stored forms and checks the right PIN only.
TEST(PinHash, AHashMadeByAnotherToolIsReadAndChecked) {
    // The second wrong PIN is the right one without its leading zero, so a PIN must be handled as
    // text: read as numbers, the two would be equal.
    const struct {
        std::string_view hex;
        std::wstring pin, wrong;
        std::uint32_t iterations;
    } rows[] = {{kHash2580, L"2580", L"2581", 100000}, {kHash024681357913, L"024681357913", L"24681357913", 123457}};
    ReferencePinCrypto crypto;
    for (const auto& row : rows) {
        SCOPED_TRACE(Wide(row.hex));
        const std::vector<std::uint8_t> bytes = FromHex(row.hex);
        const std::optional<PinHash> fromBinary = PinHashFromValue(RegValue{static_cast<std::uint32_t>(RegType::Binary), bytes});
        const std::optional<PinHash> fromText = PinHashFromValue(TextValue(Wide(row.hex)));
        // Asserted before the comparison below, because two empty optionals are equal as well and
        // the dereferences need a value.
        ASSERT_TRUE(fromBinary);
        ASSERT_TRUE(fromText);
        EXPECT_EQ(*fromBinary, *fromText);
        EXPECT_EQ(fromBinary->iterations, row.iterations);
        // The first and last salt bytes pin down where the salt lies: bytes 5 to 20, after the
        // format byte and the four bytes of the count, with the key from byte 21.
        EXPECT_EQ(fromBinary->salt[0], 0xa0);
        EXPECT_EQ(fromBinary->salt[15], 0xaf);
        // Written back, it is the same bytes and the same (lower-case) hex digits.
        EXPECT_EQ(EncodePinHash(*fromBinary), bytes);
        EXPECT_EQ(PinHashHex(*fromBinary), Wide(row.hex));
        // Salt and count come from the decoded hash, not from the row, so an error in reading
        // either one gives another key and the right PIN fails.
        const auto derive = [&](const std::wstring& pin) {
            return crypto.DerivePbkdf2Sha256(ToUtf8(pin), fromBinary->salt, fromBinary->iterations);
        };
        EXPECT_TRUE(PinKeyMatches(*fromBinary, derive(row.pin)));
        EXPECT_FALSE(PinKeyMatches(*fromBinary, derive(row.wrong)));
    }
}

TEST(PinHash, TheHexFormTakesEitherCaseAndBlanksAround) {
    std::wstring upper = Wide(kHash2580);
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    const auto expected = DecodePinHash(FromHex(kHash2580));
    // PinHashFromHex is compared with this optional as a whole. Were it empty, a reader that
    // refused both strings would still pass.
    ASSERT_TRUE(expected);
    EXPECT_EQ(PinHashFromHex(upper), expected);
    EXPECT_EQ(PinHashFromHex(L"  " + Wide(kHash2580) + L"\r\n"), expected);
}

// Values that are not a hash of this format are never taken for one.
TEST(PinHash, ValuesOfAnotherFormAreRefused) {
    const std::vector<std::uint8_t> good = FromHex(kHash2580);
    // Starts from a fresh copy of the valid bytes on each call, so a row differs from a good hash
    // by its own edit and nothing else. The count's low byte is b[1]: a0 to 9f turns 0x0186a0 =
    // 100000 into 99999.
    auto changed = [&](auto edit) {
        std::vector<std::uint8_t> bytes = good;
        edit(bytes);
        return RegValue{static_cast<std::uint32_t>(RegType::Binary), bytes};
    };
    // The rows with a wrong digit or an inner blank replace characters and keep the length at 106,
    // so the length check cannot be what refuses them. The multi-string row likewise carries the
    // very data of a good text value, and only its type differs.
    std::wstring hex = Wide(kHash2580);
    const struct {
        const char* name;
        RegValue value;
    } rows[] = {
        {"one byte short", changed([](auto& b) { b.pop_back(); })},
        {"one byte long", changed([](auto& b) { b.push_back(0); })},
        {"format 2", changed([](auto& b) { b[0] = 2; })},
        {"format 0", changed([](auto& b) { b[0] = 0; })},
        {"99,999 iterations", changed([](auto& b) { b[1] = 0x9f; })}, // 0x01869f
        {"empty", RegValue{static_cast<std::uint32_t>(RegType::Binary), {}}},
        {"105 hex digits", TextValue(hex.substr(1))},
        {"107 hex digits", TextValue(hex + L"0")},
        {"not a hex digit", TextValue(L"0g" + hex.substr(2))},
        {"a blank inside", TextValue(hex.substr(0, 50) + L" " + hex.substr(51))},
        {"a number", DwordValue(1)},
        {"bytes as a multi-string", RegValue{static_cast<std::uint32_t>(RegType::MultiSz), TextValue(hex).data}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(PinHashFromValue(row.value));
    }
    // The floor itself is taken.
    EXPECT_TRUE(PinHashFromValue(changed([](auto& b) { b[1] = 0xa0; })));
}

// Both limits are tested from either side: 4 and 12 digits pass, 3 and 13 do not. The Arabic-Indic
// row has an allowed length, so it fails only if digits are limited to 0 to 9; a check by iswdigit
// or the like might let it through.
TEST(PinHash, APinIsFourToTwelveDigits) {
    const struct {
        std::wstring pin;
        bool valid;
    } rows[] = {
        {L"1234", true}, {L"000000000000", true}, {L"123", false}, {L"1234567890123", false}, {L"", false},
        {L"12a4", false}, {L"12 34", false}, {L"\x0661\x0662\x0663\x0664", false}, // Arabic-Indic digits
        {L"-123", false},
    };
    for (const auto& row : rows) EXPECT_EQ(IsValidPin(row.pin), row.valid) << Wide(ToUtf8(row.pin));
}

TEST(PinHash, ANewHashUsesAFreshSaltAndChecksItsPin) {
    ReferencePinCrypto crypto;
    // The fake hands out nextSalt as the fresh salt. Set to a0 .. af, it makes the result
    // predictable down to the last byte.
    for (std::size_t i = 0; i < crypto.nextSalt.size(); ++i) crypto.nextSalt[i] = static_cast<std::uint8_t>(0xa0 + i);
    // With hashlib's salt and count, the very bytes hashlib made.
    const PinHash hash = MakePinHash(crypto, L"2580", 100000);
    EXPECT_EQ(PinHashHex(hash), Wide(kHash2580));
    // Without a count the default is used, and it is stored in the hash, so hashes made with
    // another count can still be checked after the default changes.
    EXPECT_EQ(MakePinHash(crypto, L"2580").iterations, kPinDefaultIterations);
    // Making a hash refuses what reading or entering one would refuse: a PIN of three digits, then
    // a good PIN with a count one below the floor.
    EXPECT_THROW(MakePinHash(crypto, L"123"), KioskError);
    EXPECT_THROW(MakePinHash(crypto, L"1234", kPinMinIterations - 1), KioskError);
}

// ---------------------------------------------------------------------------------------------
// Where the PIN in force comes from

RegValue BinaryHash(std::string_view hex) { return RegValue{static_cast<std::uint32_t>(RegType::Binary), FromHex(hex)}; }

// The order is machine policy, user policy, own value. A blank policy counts as not set, but a
// text policy that is no hash still wins and makes the result invalid, so a typing error in a
// policy does not quietly bring the own PIN back into force.
TEST(ConfiguratorPinSource, PolicyBeforeTheKiosksOwnValue) {
    const auto pin2580 = DecodePinHash(FromHex(kHash2580));
    const auto pinLong = DecodePinHash(FromHex(kHash024681357913));
    using Source = std::optional<RegValue>;
    // An empty hash has two meanings, told apart by invalid: no PIN is set, or one is set that
    // cannot be used. fromPolicy stays true for a bad policy value, as that is where the value
    // came from.
    const struct {
        const char* name;
        Source own, user, machine;
        std::optional<PinHash> hash;
        bool invalid, fromPolicy;
        std::size_t ignoredLines;
    } rows[] = {
        {"none", {}, {}, {}, {}, false, false, 0},
        {"own binary", BinaryHash(kHash2580), {}, {}, pin2580, false, false, 0},
        {"own hex text", TextValue(Wide(kHash2580)), {}, {}, pin2580, false, false, 0},
        {"user policy over own", BinaryHash(kHash2580), TextValue(Wide(kHash024681357913)), {}, pinLong, false, true, 0},
        {"machine policy over user policy", {}, TextValue(Wide(kHash2580)), TextValue(Wide(kHash024681357913)), pinLong,
         false, true, 0},
        {"blank policy: own counts", BinaryHash(kHash2580), TextValue(L"  "), {}, pin2580, false, false, 0},
        // A policy of the wrong type is passed over and reported, as every policy value is.
        {"binary policy passed over", BinaryHash(kHash2580), BinaryHash(kHash024681357913), {}, pin2580, false, false, 1},
        {"bad own value", TextValue(L"1234"), {}, {}, {}, true, false, 0},
        {"bad policy wins over a good own value", BinaryHash(kHash2580), TextValue(L"abcd"), {}, {}, true, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryRegistry registry;
        // An empty source writes nothing, so the value is absent, which is not the same as present
        // but blank. Registry and store are made anew for each row, so no value carries over.
        if (row.own) registry.Put(kConfiguratorPinValue, static_cast<RegType>(row.own->type), row.own->data);
        MemoryPolicyStore store;
        if (row.user) store.user[kConfiguratorPinValue] = *row.user;
        if (row.machine) store.machine[kConfiguratorPinValue] = *row.machine;
        const ConfiguratorPin pin = ReadConfiguratorPin(registry, &store);
        EXPECT_EQ(pin.hash, row.hash);
        EXPECT_EQ(pin.invalid, row.invalid);
        EXPECT_EQ(pin.fromPolicy, row.fromPolicy);
        EXPECT_EQ(pin.ignored.size(), row.ignoredLines);
        // A PIN is required for an unusable value too. If this followed the hash alone, a damaged
        // value would open the configurator to everyone.
        EXPECT_EQ(pin.Required(), row.hash.has_value() || row.invalid);
    }
}

TEST(ConfiguratorPinSource, AnUnreadableValueKeepsItClosed) {
    // The key opens and the query then throws, which is a read that fails and not a missing key. A
    // missing value would mean that no PIN is set.
    struct Throwing : IRegistry {
        struct Key : IRegistryKey {
            std::optional<RegValue> Query(const std::wstring&) override { throw KioskError(L"access denied"); }
            bool Set(const std::wstring&, const RegValue&) override { return false; }
        };
        std::unique_ptr<IRegistryKey> Open(const std::wstring&) override { return std::make_unique<Key>(); }
        std::unique_ptr<IRegistryKey> Create(const std::wstring&) override { return nullptr; }
    } registry;
    // The exception has to be caught inside the call and turned into invalid; let through, it
    // would fail the test. The null store stands for having no policies.
    const ConfiguratorPin pin = ReadConfiguratorPin(registry, nullptr);
    EXPECT_TRUE(pin.invalid);
    EXPECT_TRUE(pin.Required());
}

// ---------------------------------------------------------------------------------------------
// One prompt, the lockout and the idle close

// A hash of "2580" made and checked with one round (what a check does around the derivation is
// the same at any count).
PinHash QuickHash2580(ReferencePinCrypto& crypto) {
    // The setting stays on the object, so later derivations through the same crypto use one round
    // as well. Checking this hash through another object with its full count would give a
    // different key.
    crypto.rounds = 1;
    return MakePinHash(crypto, L"2580");
}

// Members are initialised in the order they are declared, and each relies on those before it: the
// lockout on the clock, the hash on crypto, the prompt on all of these. The lockout lives beside
// the prompt, not in it, so a test can open a new prompt and keep the count of wrong PINs.
struct PromptFixture {
    ManualTicks ticks;
    PinLockout lockout{ticks};
    ReferencePinCrypto crypto;
    PinHash hash = QuickHash2580(crypto);
    // Sets the derivation counter back to zero after the hash was made, so tests count just the
    // prompt's own checks. It has to stay below hash, or making the hash would be counted too.
    int made = std::exchange(crypto.derivations, 0);
    Lines log;
    std::unique_ptr<PinPrompt> prompt = Open();

    std::unique_ptr<PinPrompt> Open() {
        // The callback holds this, so the fixture must stay where it was made; a moved one would
        // still log to the old place.
        return std::make_unique<PinPrompt>(hash, lockout, ticks, [this](const std::wstring& line) { log.push_back(line); });
    }
    // What the window does with OK: submit, and run the derivation when asked.
    PinReply Enter(const std::wstring& pin) {
        // Submit settles by itself what needs no derivation, such as an empty field, a PIN of the
        // wrong form or a lockout. Only the step Check asks the caller for a key, which goes back
        // through Checked.
        PinReply reply = prompt->Submit(pin);
        if (reply.step != PinStep::Check) return reply;
        return prompt->Checked(crypto.DerivePbkdf2Sha256(ToUtf8(pin), prompt->Hash().salt, prompt->Hash().iterations));
    }
};

TEST(PinPrompt, TheRightPinIsAcceptedAndLogged) {
    PromptFixture f;
    EXPECT_EQ(f.prompt->OpeningMessage(), L"Enter the PIN");
    EXPECT_EQ(f.Enter(L"2580").step, PinStep::Accepted);
    EXPECT_EQ(f.log, (Lines{L"Configurator PIN: accepted"}));
}

TEST(PinPrompt, AnEmptyFieldIsNoAttempt) {
    PromptFixture f;
    const PinReply reply = f.Enter(L"");
    EXPECT_EQ(reply.step, PinStep::Retry);
    EXPECT_EQ(reply.message, L"Enter the PIN");
    EXPECT_TRUE(f.log.empty());
    // The reply comes before any derivation. With no log line either, the empty field is not
    // counted towards the five.
    EXPECT_EQ(f.crypto.derivations, 0);
}

TEST(PinPrompt, FiveWrongInARowLockForFiveMinutes) {
    PromptFixture f;
    // A PIN of another form is wrong without a derivation; it counts all the same.
    const std::wstring wrongs[] = {L"1111", L"12", L"2222", L"258", L"999999999999"};
    for (int i = 0; i < 4; ++i) {
        const PinReply reply = f.Enter(wrongs[i]);
        EXPECT_EQ(reply.step, PinStep::Retry);
        EXPECT_EQ(reply.message, L"Wrong PIN, please try again");
    }
    // Of the four so far, 1111 and 2222 were derived, while 12 and 258 were refused by their
    // length.
    EXPECT_EQ(f.crypto.derivations, 2);
    const PinReply fifth = f.Enter(wrongs[4]);
    EXPECT_EQ(fifth.message, L"Too many wrong PINs: try again in 5 minutes");
    EXPECT_EQ(f.log, (Lines{L"Configurator PIN: wrong PIN (1 of 5)", L"Configurator PIN: wrong PIN (2 of 5)",
                            L"Configurator PIN: wrong PIN (3 of 5)", L"Configurator PIN: wrong PIN (4 of 5)",
                            L"Configurator PIN: wrong PIN (5 of 5)",
                            L"Configurator PIN: locked for 5 minutes after 5 wrong PINs"}));
    f.log.clear();
    // Three by now, with the twelve nines. Comparing against this later shows that a locked prompt
    // derives nothing.
    const int derivations = f.crypto.derivations;

    // Locked: the right PIN is refused without being looked at, in this prompt and in a new one.
    f.ticks.now += 4 * 60 * 1000;
    // Four of the five minutes have passed, so one is left, and the message uses the singular.
    EXPECT_EQ(f.Enter(L"2580").message, L"Too many wrong PINs: try again in 1 minute");
    // The new prompt shares the lockout, so closing and reopening does not shorten the wait.
    f.prompt = f.Open();
    EXPECT_EQ(f.prompt->OpeningMessage(), L"Too many wrong PINs: try again in 1 minute");
    // The clock now stands at 299,999 of 300,000 ms: one millisecond early is still locked.
    f.ticks.now += 60 * 1000 - 1;
    EXPECT_EQ(f.Enter(L"2580").step, PinStep::Retry);
    EXPECT_EQ(f.crypto.derivations, derivations);
    EXPECT_TRUE(f.log.empty());

    // Five minutes after the fifth: PINs are taken, and the count starts anew.
    f.ticks.now += 1;
    // This prompt was opened during the lockout, so the message has to be worked out from the
    // clock on each call and not kept from the start.
    EXPECT_EQ(f.prompt->OpeningMessage(), L"Enter the PIN");
    EXPECT_EQ(f.Enter(L"1111").message, L"Wrong PIN, please try again");
    EXPECT_EQ(f.log, (Lines{L"Configurator PIN: wrong PIN (1 of 5)"}));
    EXPECT_EQ(f.Enter(L"2580").step, PinStep::Accepted);
}

TEST(PinPrompt, TheRightPinEndsTheRow) {
    PromptFixture f;
    // Four is one short of a lockout. Without the reset by the right PIN, the first wrong one
    // after it would be the fifth and lock.
    for (int i = 0; i < 4; ++i) f.Enter(L"0000");
    EXPECT_EQ(f.Enter(L"2580").step, PinStep::Accepted);
    f.log.clear();
    f.prompt = f.Open();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.Enter(L"0000").message, L"Wrong PIN, please try again");
    EXPECT_EQ(f.log.back(), L"Configurator PIN: wrong PIN (4 of 5)");
}

TEST(PinPrompt, ACheckThatFailsIsNoWrongPin) {
    PromptFixture f;
    // Submit is called directly and not through Enter, which leaves the check pending as it is
    // while the window waits for the key.
    ASSERT_EQ(f.prompt->Submit(L"2580").step, PinStep::Check);
    // OK again while the derivation runs starts no second one.
    EXPECT_EQ(f.prompt->Submit(L"2580").step, PinStep::Retry);
    const PinReply reply = f.prompt->CheckFailed(L"no provider");
    EXPECT_EQ(reply.step, PinStep::Retry);
    EXPECT_EQ(f.log, (Lines{L"Configurator PIN: the PIN could not be checked: no provider"}));
    f.log.clear();
    // Four wrong PINs end at 4 of 5, so the failed check added nothing to the count. It also shows
    // that CheckFailed ended the pending check: otherwise these entries would be turned away and
    // nothing logged.
    for (int i = 0; i < 4; ++i) f.Enter(L"0000");
    EXPECT_EQ(f.log.back(), L"Configurator PIN: wrong PIN (4 of 5)");
}

TEST(PinPrompt, ClosesAfterAMinuteWithoutInput) {
    PromptFixture f;
    // One millisecond below the limit is still open; reaching the limit exactly, as further down,
    // already counts as expired.
    f.ticks.now += kPinIdleCloseMs - 1;
    EXPECT_FALSE(f.prompt->IdleExpired());
    f.prompt->Input(); // a digit: the minute starts anew
    f.ticks.now += kPinIdleCloseMs - 1;
    EXPECT_FALSE(f.prompt->IdleExpired());
    f.ticks.now += 1;
    EXPECT_TRUE(f.prompt->IdleExpired());
    // A check that takes long is not idleness; its answer starts the minute anew.
    f.prompt = f.Open();
    ASSERT_EQ(f.prompt->Submit(L"2580").step, PinStep::Check);
    f.ticks.now += 2 * kPinIdleCloseMs;
    EXPECT_FALSE(f.prompt->IdleExpired());
    f.prompt->Checked(PinKey{});
    f.ticks.now += kPinIdleCloseMs - 1;
    EXPECT_FALSE(f.prompt->IdleExpired());
    f.ticks.now += 1;
    EXPECT_TRUE(f.prompt->IdleExpired());
}

// ---------------------------------------------------------------------------------------------
// The prompt before the configurator, from each of the ways it opens

// A kiosk with "2580" as its PIN in its own key (`where` = Own), set by policy (Policy), or none.
enum class PinAt { None, Own, Policy };
// The PIN is stored while the fixture is built and the kiosk starts only in Create, so a test can
// still change the registry or the policies in between.
struct PinKioskFixture : KioskFixture {
    ReferencePinCrypto crypto;
    explicit PinKioskFixture(PinAt where, TMarkupConfig config = DefaultConfig(), StartOptions options = {})
        : KioskFixture(config, false, options) {
        const PinHash hash = QuickHash2580(crypto);
        // The own value is stored as bytes but the policy as hex text, because a binary policy
        // value is passed over and the kiosk would then have no PIN.
        if (where == PinAt::Own) registry.Put(kConfiguratorPinValue, RegType::Binary, EncodePinHash(hash));
        if (where == PinAt::Policy) policies.machine[kConfiguratorPinValue] = TextValue(PinHashHex(hash));
    }
    void Create() {
        kiosk.FormCreate();
        kiosk.FormShow();
        Clear();
    }
    // The person types these PINs one after the other and then cancels (or is let in).
    void Types(std::vector<std::wstring> pins) {
        // The pins are captured by value because the prompt plays them after Types has returned.
        // The function stays in place for later prompts, and each starts again from the first PIN.
        // True lets the person in; false is a cancel, also for an empty list.
        pinPrompt.play = [this, pins](PinPrompt& prompt) {
            for (const auto& pin : pins) {
                PinReply reply = prompt.Submit(pin);
                if (reply.step == PinStep::Check)
                    reply = prompt.Checked(crypto.DerivePbkdf2Sha256(ToUtf8(pin), prompt.Hash().salt, prompt.Hash().iterations));
                if (reply.step == PinStep::Accepted) return true;
            }
            return false;
        };
    }
    // The prompts and configurators shown, in order.
    Lines Shown() const {
        // Keeps only these two calls because starting the kiosk may record others, which the tests
        // of the ways in do not compare.
        Lines shown;
        for (const auto& call : rec.calls)
            if (call == L"pin prompt" || call == L"configurator") shown.push_back(call);
        return shown;
    }
};

TEST(PinBeforeConfigurator, EachWayInAsksForThePin) {
    enum class Way { Shortcut, Relayed, FirstStart, StartedWithConfig };
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"Ctrl+Shift+F12", Way::Shortcut}, {"relayed -config", Way::Relayed},
                {"first start (PIN by policy)", Way::FirstStart}, {"started with -config", Way::StartedWithConfig}};
    for (const auto& row : ways) {
        for (bool right : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (right ? ", right PIN" : ", wrong PIN"));
            StartOptions options;
            // Set before the fixture is built, since the options go in through its constructor.
            options.showConfigurator = row.way == Way::StartedWithConfig;
            // A first start has no settings key, so its PIN can only come from a policy.
            PinKioskFixture f(row.way == Way::FirstStart ? PinAt::Policy : PinAt::Own, KioskFixture::DefaultConfig(),
                              options);
            if (row.way == Way::FirstStart) {
                // Done before Create, so the kiosk starts without a settings key. The policy store
                // is separate and keeps the PIN.
                f.registry.values.clear();
                f.registry.exists = false;
            }
            f.Create();
            // Has to come before the event: on a first start or a start with -config, the event
            // itself brings up the prompt, with no further call from the test.
            f.Types({right ? L"2580" : L"1234"});
            f.Event(event_id::OnXAfterStart);
            if (row.way == Way::Shortcut) f.kiosk.actConfiguratorExecute();
            if (row.way == Way::Relayed) f.kiosk.WMKioskConfig();
            EXPECT_EQ(f.Shown(), right ? (Lines{L"pin prompt", L"configurator"}) : (Lines{L"pin prompt"}));
        }
    }
}

TEST(PinBeforeConfigurator, WithoutAPinTheConfiguratorOpensAsBefore) {
    PinKioskFixture f(PinAt::None);
    f.Create();
    f.Event(event_id::OnXAfterStart);
    // Drops what the start recorded, so the whole call list can be compared below and a stray
    // prompt would show.
    f.Clear();
    f.kiosk.actConfiguratorExecute();
    EXPECT_EQ(f.rec.calls, (Lines{L"configurator"}));
}

TEST(PinBeforeConfigurator, AValueThatIsNoHashKeepsItClosed) {
    PinKioskFixture f(PinAt::None);
    // Four characters are far from the 106 digits of a hash, so the value is invalid and not a PIN
    // to compare with.
    f.registry.Put(kConfiguratorPinValue, RegType::Sz, TextValue(L"2580").data); // the PIN itself
    f.Create();
    f.Event(event_id::OnXAfterStart);
    f.Clear();
    f.kiosk.actConfiguratorExecute();
    // Not even a prompt appears: without a usable hash, no entry could be found right. The message
    // is what tells the person why nothing opens.
    EXPECT_TRUE(f.rec.calls.empty());
    EXPECT_EQ(f.Messages(), (Lines{L"Configurator PIN: the value in the settings is not a PIN hash (format 1, 53 bytes "
                                   L"or 106 hex digits); the configurator stays closed"}));
}

TEST(PinBeforeConfigurator, OnePromptAtATimeAndTheLockoutOutlivesIt) {
    PinKioskFixture f(PinAt::Own);
    f.Create();
    f.Event(event_id::OnXAfterStart);
    f.Clear();
    int opened = 0;
    f.pinPrompt.play = [&](PinPrompt& prompt) {
        ++opened;
        // Its loop delivers the shortcut and a relayed "-config": no second prompt.
        f.kiosk.actConfiguratorExecute();
        // Both calls come while the first prompt is still open. If one of them opened a second
        // prompt, this function would run again inside itself and raise opened above 1.
        f.kiosk.WMKioskConfig();
        // Two digits are wrong by their form, so Submit alone settles each one and no key has to
        // be handed back.
        for (int i = 0; i < 5; ++i) prompt.Submit(L"12"); // five wrong
        return false;
    };
    f.kiosk.actConfiguratorExecute();
    EXPECT_EQ(opened, 1);
    f.Types({L"2580"});
    f.kiosk.actConfiguratorExecute(); // a new prompt, still locked: the right PIN does not open
    EXPECT_EQ(f.rec.calls, (Lines{L"pin prompt", L"pin prompt"}));
    // The clock has not moved since the fifth wrong PIN, so this lands exactly on the end of the
    // lockout. The same typed PIN that was refused before is now accepted.
    f.ticks.now += kPinLockoutMs;
    f.kiosk.actConfiguratorExecute();
    EXPECT_EQ(f.rec.calls, (Lines{L"pin prompt", L"pin prompt", L"pin prompt", L"configurator"}));
}

TEST(PinBeforeConfigurator, TheShortcutTurnedOffLeavesTheRelayedCommand) {
    for (bool withPin : {false, true}) {
        SCOPED_TRACE(withPin ? "with a PIN" : "without a PIN");
        PinKioskFixture f(withPin ? PinAt::Own : PinAt::None);
        // Set before Create so that it is in force from the start.
        f.policies.machine[kConfiguratorShortcutValue] = DwordValue(0);
        f.Create();
        f.Event(event_id::OnXAfterStart);
        f.Clear();
        f.Types({L"2580"});
        f.kiosk.actConfiguratorExecute();
        // Pressed twice to show that each press is reported, not just the first.
        f.kiosk.actConfiguratorExecute();
        EXPECT_TRUE(f.rec.calls.empty());
        EXPECT_EQ(f.Messages(), (Lines{L"Ctrl+Shift+F12 ignored: the configurator's shortcut is turned off",
                                       L"Ctrl+Shift+F12 ignored: the configurator's shortcut is turned off"}));
        f.kiosk.WMKioskConfig();
        const Lines expected = withPin ? Lines{L"pin prompt", L"configurator"} : Lines{L"configurator"};
        // The list was empty after the two presses, so what it holds now comes from the relayed
        // command alone, and the PIN is still asked for where one is set.
        EXPECT_EQ(f.rec.calls, expected);
    }
}

} // namespace
} // namespace kiosk
