// SPDX-License-Identifier: MIT
// The installed XKB data: every layout and variant of the registry converts
// into a valid zmap whose characters and compose rules agree with what
// libxkbcommon itself types (support/xkb_agreement.h), and for us, de, fr,
// pl, ru and gr the alphanumeric keys type it with the layout's own Shift
// and AltGr keys held.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include "keyboardmap.h"
#include "keysyms/keysyms.h"
#include "walk.h"
#include "model/format.h"
#include "platform/file.h"
#include "support/run.h"
#include "support/xkb_agreement.h"
#include "support/xkb_support.h"
#include "warnings.h"
#include "zmapdump.h"

using namespace ZKeyboardMap;
using testsupport::TempDir;

namespace {

struct Outcome {
    int status = -1;
    std::string err;
};

// One run of xkb2zmap, a process of its own: a conversion forks a child
// process, which a test process with several threads must not do itself
// (under the sanitizers the child can inherit a lock that another thread
// holds, and wait for it for ever).
Outcome convert(const std::vector<std::string> &args)
{
    const testsupport::RunResult r = testsupport::runXkb2zmap(args);
    return {r.status, r.err};
}

// libxkbcommon's answers for one thread: its own context and the Compose
// table that xkb2zmap uses by default (libxkbcommon's objects are not shared
// between threads).
struct Reference {
    xkb2zmap::LibraryLog log;
    xkb2zmap::ContextPtr context;
    xkb2zmap::ComposeTablePtr compose;

    Reference() : context(xkb2zmap::makeContext(xkb2zmap::systemXkbRoot(), log))
    {
        const auto file = xkb2zmap::composeFileForLocale(xkb2zmap::systemLocaleDir(), "C.UTF-8");
        if (context && file)
            compose = xkb2zmap::loadComposeTable(context.get(), testsupport::readFile(*file), "C.UTF-8");
    }
};

TEST(XkbLayouts, EveryLayoutAndVariantConvertsIntoAValidZmapThatTypesWhatLibxkbcommonTypes)
{
    KEYCONV_NEED_XKB_DATA();
    const auto registry = xkb2zmap::Registry::load(xkb2zmap::systemXkbRoot(), false);
    ASSERT_TRUE(registry);
    const auto &layouts = registry->layouts();
    ASSERT_GT(layouts.size(), 100u);

    TempDir dir;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::string> without_data;
    testsupport::Agreement agreement;
    auto worker = [&](int id) {
        const std::string out = dir.file("out" + std::to_string(id) + ".zmap");
        Reference reference;
        for (std::size_t i = next++; i < layouts.size(); i = next++) {
            const auto &l = layouts[i];
            const std::string name = xkb2zmap::layoutDisplayName(l.name, l.variant);
            std::vector<std::string> args = {l.name, out};
            if (!l.variant.empty())
                args.insert(args.begin(), {"--variant", l.variant});
            const Outcome o = convert(args);
            std::string problem;
            Zmap zmap;
            std::string why;
            if (!testsupport::fileExists(xkb2zmap::systemXkbRoot() + "/symbols/" + l.name)) {
                // The registry lists it, the data does not have it ("custom",
                // the place for a layout of one's own): it cannot compile.
                if (o.status != 4 || o.err.find("Could not compile layout '" + name + "'.\n")
                                         == std::string::npos)
                    problem = "no symbols file, yet status " + std::to_string(o.status);
                std::lock_guard<std::mutex> lock(mutex);
                without_data.push_back(name);
            } else if (o.status != 0) {
                problem = "status " + std::to_string(o.status) + ": " + o.err;
            } else if (!loadZmap(testsupport::readFile(out), zmap, &why)) {
                problem = why;
            } else if (zmap.keymap.empty()) {
                problem = "no mapping record";
            } else {
                for (const auto &p : zmapdump::checkRecords(zmap))
                    problem += p.message + "; ";
                const auto keymap = xkb2zmap::compileNames(reference.context.get(),
                                                           {"pc105", l.name, l.variant, ""});
                if (!keymap) {
                    problem += "libxkbcommon does not compile it a second time";
                } else {
                    const auto a = testsupport::measureAgreement(
                        keymap.get(), reference.compose.get(), zmap, name);
                    std::lock_guard<std::mutex> lock(mutex);
                    agreement.add(a);
                }
            }
            if (!problem.empty()) {
                std::lock_guard<std::mutex> lock(mutex);
                failures.push_back(name + ": " + problem);
            }
        }
    };
    std::thread second(worker, 1);
    worker(0);
    second.join();
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << layouts.size()
                                  << " failed, the first: " << failures.front();
    EXPECT_LE(without_data.size(), 1u) << "layouts without data, the first: " << without_data.front();

    // What never disagrees: a character up to U+FFFF that libxkbcommon
    // types and the zmap has not, or has another one, or one that
    // libxkbcommon does not type; a compose rule that no sequence gives.
    using A = testsupport::Agreement;
    const std::string table = agreement.table(true);
    for (const int cause : {A::NoRecord, A::KeypadCell, A::OtherCharacter, A::Extra})
        EXPECT_EQ(agreement.cells.causes[cause], 0) << A::cell_cause_names[cause] << "\n" << table;
    EXPECT_EQ(agreement.extra_rules, 0) << table;
    // What does: characters above U+FFFF, which no record holds, and the
    // levels that a key's own modifier hides (both warned), and the pairs
    // where a dead key and the Compose key differ (one rule per pair).
    const long holdable = agreement.cells.compared - agreement.cells.causes[A::AboveBmp];
    EXPECT_GE(double(agreement.cells.agreeing), 0.999 * double(holdable)) << table;
    EXPECT_GE(double(agreement.sequences.agreeing), 0.999 * double(agreement.sequences.compared))
        << table;
    EXPECT_GT(agreement.sequences.compared, 10000) << table;
    std::printf("%s", table.c_str());
}

// The dead keys beyond the console's six, by a small Compose file given to
// xkb2zmap and to libxkbcommon alike: each is a dead key record with its
// stand-in, and its rules type what libxkbcommon's compose state types.
TEST(XkbLayouts, DeadKeysBeyondTheConsolesSixComposeAsInLibxkbcommon)
{
    KEYCONV_NEED_XKB_DATA();
    const std::string compose = std::string(KEYCONV_TEST_DATA) + "/xkb/compose/dead-keys.Compose";
    xkb2zmap::LibraryLog log;
    const auto context = xkb2zmap::makeContext(xkb2zmap::systemXkbRoot(), log);
    ASSERT_TRUE(context);
    const auto table = xkb2zmap::loadComposeTable(context.get(), testsupport::readFile(compose), "C");
    ASSERT_TRUE(table);
    struct Case {
        const char *layout;
        const char *variant;
        xkb_keysym_t dead;
        uint16_t stand_in;
        xkb_keysym_t second;
        uint16_t second_character;
        uint16_t result; // what libxkbcommon types for the two
    };
    const Case cases[] = {
        {"fr", "afnor", XKB_KEY_dead_currency, 0x00a4, XKB_KEY_a, 'a', 0x060b},
        {"fr", "afnor", XKB_KEY_dead_currency, 0x00a4, XKB_KEY_e, 'e', 0x20ac},
        {"fr", "afnor", XKB_KEY_dead_greek, 0x00b5, XKB_KEY_A, 'A', 0x0391},
        {"fr", "afnor", XKB_KEY_dead_belowmacron, 0x02cd, XKB_KEY_b, 'b', 0x1e07},
        {"fr", "afnor", XKB_KEY_dead_stroke, 0x0335, XKB_KEY_d, 'd', 0x0111},
        {"fr", "bepo", XKB_KEY_dead_currency, 0x00a4, XKB_KEY_a, 'a', 0x060b},
        {"fr", "bepo", XKB_KEY_dead_greek, 0x00b5, XKB_KEY_a, 'a', 0x03b1},
        {"fr", "afnor", XKB_KEY_dead_belowcomma, 0x0326, XKB_KEY_s, 's', 0x0219},
    };
    TempDir dir;
    for (const Case &c : cases) {
        const std::string name = xkb2zmap::layoutDisplayName(c.layout, c.variant);
        SCOPED_TRACE(name + " " + std::to_string(c.dead));
        std::vector<std::string> args = {"--compose", compose, c.layout, dir.file("out.zmap")};
        if (*c.variant)
            args.insert(args.begin(), {"--variant", c.variant});
        const Outcome o = convert(args);
        ASSERT_EQ(o.status, 0) << o.err;
        Zmap zmap;
        ASSERT_TRUE(loadZmap(testsupport::readFile(dir.file("out.zmap")), zmap));

        // libxkbcommon, on the same file.
        const auto state = xkb2zmap::ComposeStatePtr(xkb_compose_state_new(table.get(), XKB_COMPOSE_STATE_NO_FLAGS));
        xkb_compose_state_feed(state.get(), c.dead);
        xkb_compose_state_feed(state.get(), c.second);
        ASSERT_EQ(xkb_compose_state_get_status(state.get()), XKB_COMPOSE_COMPOSED);
        EXPECT_EQ(xkb_compose_state_get_one_sym(state.get()), xkb_utf32_to_keysym(c.result));

        const auto dead = std::find_if(zmap.keymap.begin(), zmap.keymap.end(), [&](const Mapping &m) {
            return (m.flags & IsDead) && m.zvcode == xkb2zmap::deadKeyCode(c.dead);
        });
        ASSERT_NE(dead, zmap.keymap.end()) << "no dead key record";
        EXPECT_EQ(dead->unicode, c.stand_in);
        const auto rule = std::find_if(zmap.keycompose.begin(), zmap.keycompose.end(), [&](const Composing &r) {
            return r.first == c.stand_in && r.second == c.second_character;
        });
        ASSERT_NE(rule, zmap.keycompose.end()) << "no compose rule";
        EXPECT_EQ(rule->result, c.result);
        // The whole layout agrees with libxkbcommon on this Compose file.
        const auto keymap = xkb2zmap::compileNames(context.get(), {"pc105", c.layout, c.variant, ""});
        ASSERT_TRUE(keymap);
        const auto a = testsupport::measureAgreement(keymap.get(), table.get(), zmap, name);
        EXPECT_EQ(a.cells.agreeing + a.cells.causes[testsupport::Agreement::AboveBmp]
                      + a.cells.causes[testsupport::Agreement::ModifierRecord],
                  a.cells.compared)
            << a.table(true);
        EXPECT_EQ(a.sequences.agreeing, a.sequences.compared) << a.table(true);
    }
}

// The letter flag wherever Caps Lock changes what a key gives in
// libxkbcommon, dead keys included (fr(dvorak)'s dead circumflex is 6 with
// Caps Lock), and nowhere else. NumLock is on, as the walk reads the keypad;
// no other key heeds it.
TEST(XkbLayouts, LetterFlagWhereverCapsLockActsInLibxkbcommon)
{
    KEYCONV_NEED_XKB_DATA();
    xkb2zmap::LibraryLog log;
    const auto context = xkb2zmap::makeContext(xkb2zmap::systemXkbRoot(), log);
    ASSERT_TRUE(context);
    TempDir dir;
    for (const auto &[layout, variant] : std::vector<std::pair<std::string, std::string>>{
             {"fr", "dvorak"}, {"fr", ""}, {"de", ""}, {"us", ""}, {"gr", ""}}) {
        const std::string name = xkb2zmap::layoutDisplayName(layout, variant);
        SCOPED_TRACE(name);
        std::vector<std::string> args = {"--no-compose", layout, dir.file("out.zmap")};
        if (!variant.empty())
            args.insert(args.begin(), {"--variant", variant});
        const Outcome o = convert(args);
        ASSERT_EQ(o.status, 0) << o.err;
        Zmap zmap;
        ASSERT_TRUE(loadZmap(testsupport::readFile(dir.file("out.zmap")), zmap));
        const auto keymap = xkb2zmap::compileNames(context.get(), {"pc105", layout, variant, ""});
        ASSERT_TRUE(keymap);
        const auto masks = xkb2zmap::modifierMasks(keymap.get());
        const xkb2zmap::StatePtr plain(xkb_state_new(keymap.get()));
        const xkb2zmap::StatePtr caps(xkb_state_new(keymap.get()));
        int flagged = 0;
        for (uint8_t set = 0; set < 16; ++set) {
            const xkb_mod_mask_t mods = ((set & ModShift) ? masks.shift : 0) | ((set & ModAltGr) ? masks.altgr : 0)
                                        | ((set & ModControl) ? masks.control : 0)
                                        | ((set & ModAlt) ? masks.alt : 0);
            xkb_state_update_mask(plain.get(), mods, 0, masks.numlock, 0, 0, 0);
            xkb_state_update_mask(caps.get(), mods, 0, masks.numlock | masks.lock, 0, 0, 0);
            for (const Mapping &m : zmap.keymap) {
                if (m.modifiers != set || (m.flags & (IsModifier | IsSystem)))
                    continue;
                const xkb_keycode_t code = m.keycode + 8u;
                const bool acts = xkb_state_key_get_one_sym(caps.get(), code)
                                  != xkb_state_key_get_one_sym(plain.get(), code);
                EXPECT_EQ(bool(m.flags & IsLetter), acts) << "key " << m.keycode << " set " << int(set);
                flagged += acts;
                if (name == "fr(dvorak)" && m.keycode == 7 && set == 0) {
                    EXPECT_TRUE(m.flags & IsDead);
                    EXPECT_TRUE(m.flags & IsLetter);
                }
            }
        }
        EXPECT_GT(flagged, 26);
    }
}

// What a key types with the Shift and AltGr keys of the layout physically
// held, asked of libxkbcommon directly.
class LibraryAnswer {
public:
    explicit LibraryAnswer(const std::string &layout)
    {
        m_context = xkb_context_new(
            xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
        xkb_context_include_path_append(m_context, xkb2zmap::systemXkbRoot().c_str());
        const xkb_rule_names names{"evdev", "pc105", layout.c_str(), "", ""};
        m_keymap = xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    }
    ~LibraryAnswer()
    {
        xkb_keymap_unref(m_keymap);
        xkb_context_unref(m_context);
    }
    bool ok() const { return m_keymap != nullptr; }

    // The keysym and character of evdev `key` with the evdev keys `held` down.
    std::pair<xkb_keysym_t, uint32_t> type(uint16_t key, const std::vector<uint16_t> &held) const
    {
        xkb_state *state = xkb_state_new(m_keymap);
        for (uint16_t h : held)
            xkb_state_update_key(state, h + 8u, XKB_KEY_DOWN);
        const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state, key + 8u);
        const uint32_t character = xkb_state_key_get_utf32(state, key + 8u);
        xkb_state_unref(state);
        return {keysym, character};
    }

private:
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
};

const Mapping *findRecord(const Zmap &zmap, uint16_t key, uint8_t set)
{
    for (const Mapping &m : zmap.keymap) {
        if (m.keycode == key && m.modifiers == set)
            return &m;
    }
    return nullptr;
}

class XkbAgreement : public ::testing::TestWithParam<const char *> {};

TEST_P(XkbAgreement, AlphanumericKeysTypeWhatLibxkbcommonTypes)
{
    KEYCONV_NEED_XKB_DATA();
    const std::string layout = GetParam();
    TempDir dir;
    const Outcome o = convert({"--no-compose", layout, dir.file("out.zmap")});
    ASSERT_EQ(o.status, 0) << o.err;
    Zmap zmap;
    ASSERT_TRUE(loadZmap(testsupport::readFile(dir.file("out.zmap")), zmap));
    const LibraryAnswer library(layout);
    ASSERT_TRUE(library.ok());

    // The physical keys: left Shift and right Alt, whatever modifier the
    // zmap says they are.
    constexpr uint16_t LeftShift = 42, RightAlt = 100;
    const Mapping *shift = findRecord(zmap, LeftShift, 0);
    const Mapping *ralt = findRecord(zmap, RightAlt, 0);
    ASSERT_TRUE(shift && (shift->flags & IsModifier));
    ASSERT_TRUE(ralt && (ralt->flags & IsModifier));

    std::vector<uint16_t> keys;
    for (uint16_t k = 2; k <= 13; ++k)
        keys.push_back(k);
    for (uint16_t k = 16; k <= 27; ++k)
        keys.push_back(k);
    for (uint16_t k = 30; k <= 41; ++k)
        keys.push_back(k);
    for (uint16_t k = 43; k <= 53; ++k)
        keys.push_back(k);
    keys.push_back(57); // space
    keys.push_back(86); // the key between left Shift and Z

    int compared = 0;
    for (const uint16_t key : keys) {
        for (int combination = 0; combination < 4; ++combination) {
            std::vector<uint16_t> held;
            uint8_t set = 0;
            if (combination & 1) {
                held.push_back(LeftShift);
                set |= uint8_t(shift->special);
            }
            if (combination & 2) {
                held.push_back(RightAlt);
                set |= uint8_t(ralt->special);
            }
            const auto [keysym, character] = library.type(key, held);
            const Mapping *m = findRecord(zmap, key, set);
            const std::string where = layout + " key " + std::to_string(key) + " set "
                                      + std::to_string(set);
            if (xkb2zmap::isDeadKeysym(keysym)) {
                ASSERT_NE(m, nullptr) << where;
                EXPECT_TRUE(m->flags & IsDead) << where;
            } else if (character == 0 || character > 0xffff) {
                EXPECT_TRUE(!m || m->unicode == keyconv::format::NoCharacter) << where;
            } else {
                ASSERT_NE(m, nullptr) << where;
                EXPECT_EQ(m->unicode, character) << where;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 100) << "too few keys type a character in " << layout;
}

INSTANTIATE_TEST_SUITE_P(Layouts, XkbAgreement,
                         ::testing::Values("us", "de", "fr", "pl", "ru", "gr"));

} // namespace
