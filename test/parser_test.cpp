// SPDX-License-Identifier: MIT
// The converter's class end to end in one process: what its reader read, its
// writers put out, in either form, as often as asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboardmap.h"
#include "parser/keymapparser.h"
#include "support/run.h"
#include "support/writing.h"

namespace {

using testsupport::Form;
using testsupport::Model;
using testsupport::written;
using ZKeyboardMap::Composing;

const Composing kGraveA{0x0060, 0x0061, 0x00e0};

// The parser's writers put out what its reader read, and leave the tables
// alone: writing again gives the same bytes.
TEST(KeymapParser, WriteWhatWasReadAndRepeat)
{
    testsupport::TempDir dir;
    keyconv::InputFile in(dir.write("in.kmap", "keymaps 0-1\nkeycode 30 = a A\n"
                                               "keycode 1 = Escape Escape\n"
                                               "compose '`' 'a' to 224\n"));
    ASSERT_TRUE(in.open());
    keyconv::KeymapParser parser;
    ASSERT_TRUE(parser.parseKmap(in));
    const Model expected{{{1, 0xffff, 0x01000000, 0, 0, 0},
                          {1, 0xffff, 0x01000000, 1, 0, 0},
                          {30, 0x61, 0x41, 0, 0, 0},
                          {30, 0x41, 0x41, 1, 0, 0}},
                         {kGraveA}};
    for (Form form : {Form::Zmap, Form::Header, Form::Zmap}) {
        const std::string name = dir.file(form == Form::Zmap ? "out.zmap" : "out.h");
        keyconv::OutputFile f(name);
        ASSERT_TRUE(f.openForWriting());
        ASSERT_TRUE(form == Form::Zmap ? parser.generateZmap(f) : parser.generateHeader(f));
        ASSERT_TRUE(f.close());
        EXPECT_EQ(testsupport::readFile(name), written(expected, form));
    }
}

TEST(KeymapParser, WarningsCountedOverInputs)
{
    testsupport::TempDir dir;
    keyconv::InputFile first(dir.write("a.kmap", "keycode 1 = Escape\nkeycode 2 = bogus\n"));
    keyconv::InputFile second(dir.write("b.kmap", "keycode 3 = nope\n"));
    ASSERT_TRUE(first.open());
    ASSERT_TRUE(second.open());
    keyconv::KeymapParser parser;
    EXPECT_EQ(parser.parseWarningCount(), 0);
    EXPECT_TRUE(parser.parseKmap(first));
    EXPECT_TRUE(parser.parseKmap(second));
    EXPECT_EQ(parser.parseWarningCount(), 2);
}

} // namespace
