// SPDX-License-Identifier: MIT
// The round trip of zmapdump --keys and --type on maps made by xkb2zmap (us,
// de, fr, us(intl) and ca(fr), whose dead keys and Compose rules the text
// goes through) and by keyconv (the bundled example): for a text of every
// character each map types, typing the keys that --keys prints gives the
// text back. One xkb2zmap run makes all the maps; zmapdump runs in this
// process.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "keyboardmap.h"
#include "model/format.h"
#include "support/run.h"
#include "support/xkb_support.h"
#include "typing.h"
#include "typing/typist.h"
#include "zmapdump.h"

using namespace ZKeyboardMap;

namespace {

// Characters on the keys of the four usual modifier sets, without Control.
std::set<char16_t> onKeys(const Zmap &zmap)
{
    std::set<char16_t> keys;
    for (const Mapping &m : zmap.keymap)
        if ((m.modifiers & ~(ModShift | ModAltGr)) == 0 && keyconv::typing::typesText(m.unicode)
            && !(m.flags & IsModifier) && !(m.zvcode & keyconv::format::ZvControl))
            keys.insert(m.unicode);
    return keys;
}

std::string zmapdump(const std::vector<std::string> &args, int &status, std::string &err)
{
    std::vector<std::string> argv = {"zmapdump"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    status = zmapdump::run(argv, out, err);
    return out;
}

void roundTrip(const std::string &file)
{
    SCOPED_TRACE(file);
    Zmap zmap;
    std::string why;
    ASSERT_TRUE(loadZmap(testsupport::readFile(file), zmap, &why)) << why;
    const std::u16string text = zmapdump::charactersOf(zmap);
    ASSERT_GT(text.size(), 90u);
    const zmapdump::KeysAnswer answer = zmapdump::keysFor(text, zmap);
    // What no keys type: only results of rules that the keys cannot reach.
    const std::set<char16_t> keys = onKeys(zmap);
    for (const uint32_t c : answer.missing)
        EXPECT_FALSE(keys.contains(static_cast<char16_t>(c))) << "U+" << std::hex << c;
    EXPECT_LT(answer.missing.size(), text.size() / 4);
    std::u16string typeable;
    std::copy_if(text.begin(), text.end(), std::back_inserter(typeable), [&](char16_t c) {
        return std::find(answer.missing.begin(), answer.missing.end(), c) == answer.missing.end();
    });

    int status = -1;
    std::string err;
    const std::string keys_out = zmapdump({"--keys", zmapdump::utf8Text(text), file}, status, err);
    EXPECT_EQ(status, answer.missing.empty() ? 0 : 5) << err;
    EXPECT_EQ(keys_out, answer.words + "\n");
    err.clear();
    const std::string typed = zmapdump({"--type", answer.words, file}, status, err);
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(typed, zmapdump::utf8Text(typeable) + "\n");
}

TEST(TypingRoundTrip, KeysThenTypeGivesTheTextBack)
{
    KEYCONV_NEED_XKB_DATA();
    testsupport::TempDir dir;
    const auto made
        = testsupport::runXkb2zmap({"--batch", dir.path(), "us", "de", "fr", "us(intl)", "ca(fr)"});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto example = testsupport::runKeyconv(
        {std::string(KEYCONV_SOURCE_DIR) + "/examples/layouts/example.kmap", dir.file("example.zmap")});
    ASSERT_EQ(example.status, 0) << example.err;
    for (const char *name : {"us", "de", "fr", "us-intl", "ca-fr", "example"})
        roundTrip(dir.file(std::string(name) + ".zmap"));
}

} // namespace
