// SPDX-License-Identifier: MIT
// Readable golden data: what keyconv makes of a handful of keymaps, shown as
// zmapdump lists it, with keyconv's status and standard error. A change to
// one key shows in review as that key's line. Rewrite the files with
// KEYCONV_REGENERATE_GOLDEN=1 after a deliberate change, and read the diff.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "support/consoledata.h"
#include "support/run.h"

namespace {

enum class Tree { Project, ConsoleData };

struct ListingCase {
    const char *name;  // the golden file is test/golden/listings/<name>.txt
    Tree tree;         // where keyconv runs, so that names in warnings are relative
    const char *input; // below that tree
};

void PrintTo(const ListingCase &c, std::ostream *os) { *os << c.name; }

class Listing : public ::testing::TestWithParam<ListingCase> {};

// keyconv <input> out.zmap in the tree, then zmapdump out.zmap beside it.
std::string transcript(const std::string &root, const std::string &input)
{
    testsupport::TempDir tmp;
    const std::string out = tmp.file("out.zmap");
    const testsupport::RunResult conversion = testsupport::runKeyconv({input, out}, root);
    std::string text = "$ keyconv " + input + " out.zmap\n";
    text += conversion.err;
    text += "[status " + std::to_string(conversion.status) + "]\n";
    if (conversion.status != 0)
        return text;
    const testsupport::RunResult listing =
        testsupport::runProgram(ZMAPDUMP_BINARY, {"out.zmap"}, tmp.path());
    text += "\n$ zmapdump out.zmap\n";
    text += listing.out + listing.err;
    text += "[status " + std::to_string(listing.status) + "]\n";
    return text;
}

TEST_P(Listing, MatchesGolden)
{
    const ListingCase &c = GetParam();
    std::string root = KEYCONV_SOURCE_DIR;
    if (c.tree == Tree::ConsoleData) {
        SKIP_WITHOUT_CONSOLE_DATA();
        root = testsupport::consoleDataRoot();
    }
    const std::string text = transcript(root, c.input);
    const std::string golden = testsupport::goldenPath(std::string("listings/") + c.name + ".txt");
    if (testsupport::regenerateGolden()) {
        std::filesystem::create_directories(testsupport::goldenPath("listings"));
        std::ofstream(golden, std::ios::binary) << text;
        std::cout << "[ REGENERATED ] " << golden << "\n";
        return;
    }
    const std::string expected = testsupport::readFile(golden);
    ASSERT_FALSE(expected.empty()) << "no golden file " << golden
                                   << "; run with KEYCONV_REGENERATE_GOLDEN=1";
    EXPECT_EQ(text, expected) << "differs from " << golden;
}

INSTANTIATE_TEST_SUITE_P(
    Keymaps, Listing,
    ::testing::Values(
        ListingCase{"example", Tree::Project, "examples/layouts/example.kmap"},
        ListingCase{"columns", Tree::Project, "test/data/listings/columns.kmap"},
        ListingCase{"latin2", Tree::Project, "test/data/listings/latin2.kmap"},
        ListingCase{"de-latin1", Tree::ConsoleData, "keymaps/i386/qwertz/de-latin1.kmap"},
        ListingCase{"fr-latin1", Tree::ConsoleData, "keymaps/i386/azerty/fr-latin1.kmap"},
        ListingCase{"us", Tree::ConsoleData, "keymaps/i386/qwerty/us.kmap"},
        ListingCase{"defkeymap", Tree::ConsoleData, "keymaps/i386/qwerty/defkeymap.kmap"},
        ListingCase{"cz-lat2", Tree::ConsoleData, "keymaps/i386/qwerty/cz-lat2.kmap"}),
    [](const auto &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

} // namespace
