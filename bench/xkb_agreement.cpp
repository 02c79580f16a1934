// SPDX-License-Identifier: MIT
// The zmaps of every layout and variant of the registry against
// libxkbcommon's own answers (test/support/xkb_agreement.h says how), summed
// and counted by cause; bench/xkb-agreement.sh writes the table into
// bench/RESULTS.md.
//
//   xkb_agreement DIR
//
// reads DIR/<layout>.zmap and DIR/<layout>_<variant>.zmap (as written with
// the C.UTF-8 Compose file, the default) and prints the table. A pair
// without a zmap is named and left out of the sums. With XKB_AGREEMENT_PAIRS=1
// it also prints the tables of each pair that disagrees anywhere, and
// the first case of each cause.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "keyboardmap.h"
#include "platform/file.h"
#include "support/xkb_agreement.h"
#include "xkbdata.h"

using testsupport::Agreement;

namespace {

bool readZmap(const std::string &path, ZKeyboardMap::Zmap &z)
{
    keyconv::InputFile in(path);
    if (!in.open())
        return false;
    std::string bytes;
    for (std::string piece; !in.atEnd() && in.readLine(piece);)
        bytes += piece;
    return !in.hasError() && ZKeyboardMap::loadZmap(bytes, z);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: xkb_agreement DIR\n");
        return 1;
    }
    const std::string dir = argv[1];
    const bool per_pair = std::getenv("XKB_AGREEMENT_PAIRS") != nullptr;
    xkb2zmap::LibraryLog log;
    const std::string root = xkb2zmap::systemXkbRoot();
    const auto registry = xkb2zmap::Registry::load(root, false);
    auto context = xkb2zmap::makeContext(root, log);
    if (!registry || !context) {
        std::fprintf(stderr, "xkb_agreement: no XKB data in %s\n", root.c_str());
        return 2;
    }
    xkb2zmap::ComposeTablePtr table;
    if (const auto file = xkb2zmap::composeFileForLocale(xkb2zmap::systemLocaleDir(), "C.UTF-8")) {
        std::string text;
        keyconv::InputFile in(*file);
        bool read = in.open();
        for (std::string piece; read && !in.atEnd() && in.readLine(piece);)
            text += piece;
        if (read && !in.hasError())
            table = xkb2zmap::loadComposeTable(context.get(), text, "C.UTF-8");
    }

    Agreement total;
    int pairs = 0;
    std::string missing;
    for (const auto &l : registry->layouts()) {
        const std::string name = l.name + (l.variant.empty() ? "" : "(" + l.variant + ")");
        ZKeyboardMap::Zmap z;
        if (!readZmap(dir + "/" + l.name + (l.variant.empty() ? "" : "_" + l.variant) + ".zmap", z)) {
            missing += " " + name;
            continue;
        }
        auto keymap = xkb2zmap::compileNames(context.get(), {"pc105", l.name, l.variant, ""});
        if (!keymap) {
            missing += " " + name;
            continue;
        }
        const Agreement a = testsupport::measureAgreement(keymap.get(), table.get(), z, name);
        ++pairs;
        if (per_pair && !a.complete())
            std::printf("%s\n\n%s\n", name.c_str(), a.table(true).c_str());
        total.add(a);
    }

    std::printf("Pairs measured: %d; without a zmap or not compiling:%s\n\n%s", pairs,
                missing.empty() ? " none" : missing.c_str(), total.table(per_pair).c_str());
    return 0;
}
