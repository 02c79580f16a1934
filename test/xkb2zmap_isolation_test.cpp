// SPDX-License-Identifier: MIT
// Work in a child process: each way it can end is told apart, the parent's
// signal handlers stay out of the child, and the bytes it hands back are
// read with every length checked.
#include <gtest/gtest.h>

#include <csignal>
#include <new>
#include <unistd.h>

#include "conversion.h"
#include "isolation.h"
#include "transfer.h"
#include "xkbdata.h"

using xkb2zmap::ChildLimits;
using xkb2zmap::ChildOutcome;
using End = xkb2zmap::ChildOutcome::End;

namespace {

const char *endName(End end)
{
    switch (end) {
    case End::Finished:
        return "finished";
    case End::Crashed:
        return "crashed";
    case End::TimedOut:
        return "timed out";
    case End::OutOfMemory:
        return "out of memory";
    case End::TooLarge:
        return "too large";
    case End::NotStarted:
        return "not started";
    }
    return "?";
}

TEST(XkbIsolation, EachEndIsToldApart)
{
    ChildLimits quick;
    quick.seconds = 1;
    quick.result = 1024;
    quick.memory = 256u << 20;
    const struct {
        const char *name;
        std::function<std::string()> work;
        End end;
        std::string result;
    } cases[] = {
        {"result", [] { return std::string("bytes\0with a NUL", 16); }, End::Finished,
         std::string("bytes\0with a NUL", 16)},
        {"empty result", [] { return std::string(); }, End::Finished, ""},
        {"result at the bound", [] { return std::string(1024, 'x'); }, End::Finished, std::string(1024, 'x')},
        {"result over the bound", [] { return std::string(1025, 'x'); }, End::TooLarge, ""},
        {"crash", [] {
             std::raise(SIGSEGV);
             return std::string("after");
         },
         End::Crashed, ""},
        {"exit", []() -> std::string { ::_exit(0); }, End::Crashed, ""},
        {"exception", []() -> std::string { throw std::runtime_error("no"); }, End::Crashed, ""},
        {"bad_alloc", []() -> std::string { throw std::bad_alloc(); }, End::OutOfMemory, ""},
        {"busy", [] {
             volatile unsigned long i = 0;
             for (;;)
                 i = i + 1;
             return std::string();
         },
         End::TimedOut, ""},
        {"waiting", [] {
             ::pause();
             return std::string();
         },
         End::TimedOut, ""},
#ifndef KEYCONV_SANITIZED
        {"memory over the limit", [] { return std::string(512u << 20, 'x'); }, End::OutOfMemory, ""},
#endif
    };
    for (const auto &c : cases) {
        const ChildOutcome outcome = xkb2zmap::runIsolated(c.work, quick);
        EXPECT_STREQ(endName(outcome.end), endName(c.end)) << c.name;
        EXPECT_EQ(outcome.result, c.result) << c.name;
    }
}

int g_handled = 0;

// A handler of the parent (they remove its files) must not run in the child:
// there the signal has its default action.
TEST(XkbIsolation, ParentHandlersDoNotRunInTheChild)
{
    struct sigaction handler = {};
    handler.sa_handler = [](int) { g_handled = 1; };
    struct sigaction previous = {};
    ASSERT_EQ(::sigaction(SIGUSR1, &handler, &previous), 0);
    const ChildOutcome outcome = xkb2zmap::runIsolated(
        [] {
            std::raise(SIGUSR1);
            return std::string(g_handled ? "handled" : "ignored");
        },
        ChildLimits{});
    EXPECT_STREQ(endName(outcome.end), "crashed");
    // In the parent the handler is still there.
    std::raise(SIGUSR1);
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(g_handled, 1);
}

TEST(XkbTransfer, WhatIsWrittenIsReadBack)
{
    xkb2zmap::Conversion c;
    c.status = xkb2zmap::StatusUnreadable;
    c.warnings = {"one", std::string("t\0wo", 4), ""};
    c.message = "Could not.\n";
    c.keymap = {ZKeyboardMap::Mapping{30, 'a', 'A', 0, 2, 0}, ZKeyboardMap::Mapping{30, 'A', 'A', 1, 2, 0}};
    c.compose = {ZKeyboardMap::Composing{0x27, 'a', 0xe1}};
    c.unlisted = {4};
    const std::string bytes = c.encode();
    const auto back = xkb2zmap::Conversion::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, c.status);
    EXPECT_EQ(back->warnings, c.warnings);
    EXPECT_EQ(back->message, c.message);
    ASSERT_EQ(back->keymap.size(), 2u);
    EXPECT_EQ(back->keymap[1].unicode, 'A');
    EXPECT_EQ(back->keymap[1].modifiers, 1);
    ASSERT_EQ(back->compose.size(), 1u);
    EXPECT_EQ(back->compose[0].result, 0xe1);
    EXPECT_EQ(back->unlisted.compose, 4);
    // Cut short anywhere, or with bytes left over: no conversion.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(xkb2zmap::Conversion::decode(bytes.substr(0, size))) << size;
    EXPECT_FALSE(xkb2zmap::Conversion::decode(bytes + "x"));
    // Counts that promise more than the bytes hold.
    xkb2zmap::Encoder huge;
    huge.number(0);
    huge.number(uint64_t(1) << 60);
    EXPECT_FALSE(xkb2zmap::Conversion::decode(huge.take()));
}

} // namespace
