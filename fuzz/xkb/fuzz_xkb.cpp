// SPDX-License-Identifier: MIT
// Arbitrary bytes as an XKB keymap file, through everything xkb2zmap does
// with a compiled keymap: the walk over every key and modifier set, the
// compose rules against a fixed Compose table (with a small budget on inputs
// of odd size, so that stopping is reached too), the warning lines and the
// summary, both writers, and the zmap read back. Besides the sanitizers'
// findings it checks what every conversion must give: records in order,
// each key and set once, within the key codes and sets a zmap has, a
// modifier key still the same modifier wherever its own modifier is held,
// compose rules once per pair of characters, one-line warnings, and a zmap
// that loads back to the same records and passes zmapdump's check.
//
// libxkbcommon itself is not what this target is for, and a keymap file can
// crash or hang its compiler (a 60-byte file crashes libxkbcommon 1.5). So
// the bytes are compiled in a child process first, which hands back
// libxkbcommon's own text of the keymap; an input that the child does not
// compile, or that crashes or stalls it, is passed over. The walk and
// everything after it run in this process on a keymap compiled from that
// text.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include "../check.h"
#include "compose.h"
#include "handles.h"
#include "isolation.h"
#include "keyboardmap.h"
#include "model/format.h"
#include "walk.h"
#include "warnings.h"
#include "writers/headerwriter.h"
#include "writers/zmapwriter.h"
#include "zmapdump.h"

namespace {

using namespace ZKeyboardMap;

// Larger keymaps reach nothing new, only take longer.
constexpr std::size_t MaxInput = 256 * 1024;
// Seconds a compilation in the child may take.
constexpr unsigned CompileSeconds = 10;

// Dead keys and the Compose key with results of every kind: one character,
// one above U+FFFF, two characters, longer sequences, keypad keysyms.
constexpr std::string_view ComposeText = R"(
<dead_acute> <a> : "á"
<dead_acute> <e> : "é"
<dead_acute> <space> : "'"
<dead_grave> <a> : "à"
<dead_grave> <a> <a> : "x"
<dead_circumflex> <1> : "¹"
<dead_circumflex> <KP_1> : "¹"
<dead_circumflex> <KP_Equal> : "⁼"
<dead_diaeresis> <u> : "ü"
<dead_caron> <c> : "č"
<dead_tilde> <n> : "ñ"
<dead_horn> <o> : "ơ"
<dead_acute> <q> : "𝐪"
<dead_acute> <w> : "ab"
<Multi_key> <apostrophe> <e> : "ë"
<Multi_key> <apostrophe> <a> : "á"
<Multi_key> <1> <2> : "½"
<Multi_key> <1> <q> <q> : "y"
<Multi_key> <o> <o> : "°"
<Multi_key> <quotedbl> <comma> : "„"
<Multi_key> <KP_Divide> <o> : "ø"
)";

void discardLog(xkb_context *, xkb_log_level, const char *, va_list) {}

// A context that reads no include path and no environment, and says nothing.
xkb2zmap::ContextPtr quietContext()
{
    xkb2zmap::ContextPtr context(xkb_context_new(
        xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    if (context)
        xkb_context_set_log_fn(context.get(), discardLog);
    return context;
}

// libxkbcommon's text of the keymap in `bytes`, compiled in a child
// process as xkb2zmap compiles (isolation.h); nullopt when it does not
// compile there, or the child crashes or takes too long. A crash there is
// libxkbcommon's: the child ends by the signal's default action, not by the
// fuzzer's handler.
std::optional<std::string> compileInChild(std::string_view bytes)
{
    const auto work = [bytes]() -> std::string {
        const xkb2zmap::ContextPtr context = quietContext();
        const xkb2zmap::KeymapPtr keymap(
            context ? xkb_keymap_new_from_buffer(context.get(), bytes.data(), bytes.size(),
                                                 XKB_KEYMAP_FORMAT_TEXT_V1,
                                                 XKB_KEYMAP_COMPILE_NO_FLAGS)
                    : nullptr);
        if (!keymap)
            return {};
        const std::unique_ptr<char, decltype(&std::free)> text(
            xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
        return text ? std::string(text.get()) : std::string();
    };
    xkb2zmap::ChildLimits limits;
    limits.seconds = CompileSeconds;
    xkb2zmap::ChildOutcome outcome = xkb2zmap::runIsolated(work, limits);
    // libxkbcommon's text of a keymap is never empty.
    if (outcome.end != xkb2zmap::ChildOutcome::End::Finished || outcome.result.empty())
        return std::nullopt;
    return std::move(outcome.result);
}

struct Shared {
    xkb2zmap::ContextPtr context = quietContext();
    xkb2zmap::ComposeTablePtr compose;

    Shared()
    {
        FUZZ_CHECK(context);
        compose.reset(xkb_compose_table_new_from_buffer(
            context.get(), ComposeText.data(), ComposeText.size(), "C",
            XKB_COMPOSE_FORMAT_TEXT_V1, XKB_COMPOSE_COMPILE_NO_FLAGS));
        FUZZ_CHECK(compose);
    }
};

void checkWalk(const xkb2zmap::WalkResult &walk)
{
    const std::vector<Mapping> &records = walk.keymap;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Mapping &m = records[i];
        FUZZ_CHECK(m.keycode >= keyconv::format::MinKeycode
                   && m.keycode <= keyconv::format::MaxKeycode);
        FUZZ_CHECK(m.modifiers < 16);
        if (i > 0)
            FUZZ_CHECK(records[i - 1] < m);
    }
    // A key that is a modifier in the plain set stays it wherever that
    // modifier is held, so that releasing it finds it.
    for (const Mapping &plain : records) {
        if (plain.modifiers != 0 || !(plain.flags & IsModifier))
            continue;
        for (const Mapping &m : records) {
            if (m.keycode == plain.keycode && (m.modifiers & plain.special))
                FUZZ_CHECK((m.flags & IsModifier) && m.special == plain.special);
        }
    }
    for (std::size_t i = 1; i < walk.typed.size(); ++i)
        FUZZ_CHECK(walk.typed[i - 1].first < walk.typed[i].first);
    for (std::size_t i = 1; i < walk.dead_keys.size(); ++i)
        FUZZ_CHECK(walk.dead_keys[i - 1] < walk.dead_keys[i]);
}

void checkCompose(const xkb2zmap::ComposeResult &compose, std::size_t budget)
{
    std::set<std::pair<uint16_t, uint16_t>> pairs;
    for (const Composing &c : compose.rules) {
        FUZZ_CHECK(pairs.emplace(c.first, c.second).second);
        FUZZ_CHECK(c.result != keyconv::format::NoCharacter);
    }
    FUZZ_CHECK(compose.asked <= budget);
    FUZZ_CHECK(compose.left_out >= 0);
}

void checkLine(const std::string &line)
{
    FUZZ_CHECK(line.rfind("Warning: layout 'fuzz'", 0) == 0);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size > MaxInput)
        return 0;
    const std::optional<std::string> text
        = compileInChild(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!text)
        return 0;
    static const Shared shared;
    const xkb2zmap::KeymapPtr keymap(xkb_keymap_new_from_buffer(
        shared.context.get(), text->data(), text->size(), XKB_KEYMAP_FORMAT_TEXT_V1,
        XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return 0; // libxkbcommon does not read back what it wrote: its own fault

    const xkb2zmap::WalkResult walk = xkb2zmap::walkKeymap(keymap.get());
    checkWalk(walk);
    const std::size_t budget = size % 2 ? 50 : xkb2zmap::ComposeSequenceBudget;
    const xkb2zmap::ComposeResult compose
        = xkb2zmap::composeRules(shared.compose.get(), walk, budget);
    checkCompose(compose, budget);

    int warnings = 0;
    for (const xkb2zmap::Loss &loss : walk.losses) {
        checkLine(xkb2zmap::lossWarning("fuzz", loss));
        warnings += loss.listed;
    }
    for (const std::string &line : xkb2zmap::composeWarnings("fuzz", compose)) {
        checkLine(line);
        ++warnings;
    }
    const std::string summary
        = xkb2zmap::summary("fuzz", warnings, xkb2zmap::Unlisted{compose.left_out});
    FUZZ_CHECK(summary.empty() == (warnings == 0 && compose.left_out == 0));

    keyconv::MemoryDevice zmap;
    FUZZ_CHECK(keyconv::writeZmap(zmap, walk.keymap, compose.rules));
    Zmap loaded;
    FUZZ_CHECK(loadZmap(zmap.bytes(), loaded));
    FUZZ_CHECK(loaded.keymap.size() == walk.keymap.size());
    FUZZ_CHECK(loaded.keycompose.size() == compose.rules.size());
    for (std::size_t i = 0; i < loaded.keymap.size(); ++i) {
        const Mapping &a = loaded.keymap[i], &b = walk.keymap[i];
        FUZZ_CHECK(a.keycode == b.keycode && a.unicode == b.unicode && a.zvcode == b.zvcode
                   && a.modifiers == b.modifiers && a.flags == b.flags && a.special == b.special);
    }
    FUZZ_CHECK(zmapdump::checkRecords(loaded).empty());
    // The header source: a line per record and rule, and ten of its own.
    keyconv::MemoryDevice header;
    FUZZ_CHECK(keyconv::writeDefaultKeymapHeader(header, walk.keymap, compose.rules));
    std::size_t lines = 0;
    for (const char c : header.bytes())
        lines += c == '\n';
    FUZZ_CHECK(lines == walk.keymap.size() + compose.rules.size() + 10);
    return 0;
}
