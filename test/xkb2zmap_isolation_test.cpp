// SPDX-License-Identifier: MIT
// Work in a child process: each way it can end is told apart, the parent's
// signal handlers stay out of the child, and the bytes it hands back are
// read with every length checked.
#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <new>
#include <sys/resource.h>
#include <poll.h>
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

// What a piece of the tests below does: "ok" hands back the child's
// process id.
std::string doPiece(const std::string &what)
{
    if (what == "crash")
        std::raise(SIGSEGV);
    if (what == "busy") {
        volatile unsigned long n = 0;
        for (;;)
            n = n + 1;
    }
    if (what == "large")
        return std::string(1025, 'x');
    if (what == "bad_alloc")
        throw std::bad_alloc();
    if (what == "exit")
        ::_exit(0);
    return std::to_string(::getpid());
}

// Pieces of work share a child until one does not finish; that one ends as
// it would alone, and the next of that child goes on in a new child. With
// several jobs, child k has the pieces k, k + jobs, ...: a failure there
// leaves the other children's pieces alone. The results come in the order
// of the pieces whatever the number of jobs.
TEST(XkbIsolation, PiecesShareAChildUntilOneFails)
{
    ChildLimits quick;
    quick.seconds = 1;
    quick.result = 1024;
    const std::vector<std::string> pieces = {"ok", "ok", "crash", "ok", "ok", "busy", "ok", "large", "ok",
                                             "bad_alloc", "ok", "exit", "ok"};
    const std::vector<End> ends = {End::Finished, End::Finished, End::Crashed,     End::Finished, End::Finished,
                                   End::TimedOut, End::Finished, End::TooLarge,    End::Finished,
                                   End::OutOfMemory, End::Finished, End::Crashed, End::Finished};
    // Jobs, and how many of the children hand back a result: the first of
    // each job, and a new one after each failure that has pieces left.
    const std::pair<std::size_t, std::size_t> runs[] = {{1, 6}, {2, 3}, {3, 5}};
    for (const auto &[jobs, children_made] : runs) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        std::vector<ChildOutcome> outcomes;
        xkb2zmap::runIsolatedEach(
            pieces.size(), [&](std::size_t i) { return doPiece(pieces[i]); },
            [&](std::size_t i, ChildOutcome outcome) {
                EXPECT_EQ(i, outcomes.size());
                outcomes.push_back(std::move(outcome));
            },
            quick, jobs);
        ASSERT_EQ(outcomes.size(), pieces.size());
        std::vector<std::string> children;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_STREQ(endName(outcomes[i].end), endName(ends[i])) << i << " " << pieces[i];
            if (ends[i] != End::Finished) {
                EXPECT_EQ(outcomes[i].result, "") << i;
            } else if (i >= jobs && ends[i - jobs] == End::Finished) {
                EXPECT_EQ(outcomes[i].result, outcomes[i - jobs].result) << i;
            } else {
                EXPECT_NE(outcomes[i].result, std::to_string(::getpid())) << i;
                EXPECT_EQ(std::count(children.begin(), children.end(), outcomes[i].result), 0) << i;
                children.push_back(outcomes[i].result);
            }
        }
        EXPECT_EQ(children.size(), children_made);
    }
}

// Two jobs run two pieces at once: each piece waits for the other's sign,
// which one child after the other would never see.
TEST(XkbIsolation, JobsRunAtOnce)
{
    int first[2], second[2];
    ASSERT_EQ(::pipe(first), 0);
    ASSERT_EQ(::pipe(second), 0);
    ChildLimits limits;
    limits.seconds = 20;
    std::vector<std::string> results;
    xkb2zmap::runIsolatedEach(
        2,
        [&](std::size_t i) -> std::string {
            const int mine = i == 0 ? first[1] : second[1];
            const int theirs = i == 0 ? second[0] : first[0];
            char sign = 'x';
            if (::write(mine, &sign, 1) != 1)
                return "no write";
            struct pollfd p = {theirs, POLLIN, 0};
            return ::poll(&p, 1, 10000) == 1 ? "together" : "alone";
        },
        [&](std::size_t, ChildOutcome outcome) { results.push_back(outcome.result); }, limits, 2);
    for (const int fd : {first[0], first[1], second[0], second[1]})
        ::close(fd);
    EXPECT_EQ(results, (std::vector<std::string>{"together", "together"}));
}

double processorSeconds()
{
    struct rusage used = {};
    ::getrusage(RUSAGE_SELF, &used);
    return double(used.ru_utime.tv_sec + used.ru_stime.tv_sec)
           + double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

// The processor time limit holds for each piece, not for all of them: after
// a piece that took 1.5 s, the next may still take the whole limit.
TEST(XkbIsolation, EachPieceHasTheWholeTimeLimit)
{
    ChildLimits limits;
    limits.seconds = 30;
    std::string left;
    xkb2zmap::runIsolatedEach(
        2,
        [](std::size_t i) {
            if (i == 0) {
                const double start = processorSeconds();
                volatile unsigned long n = 0;
                while (processorSeconds() - start < 1.5)
                    n = n + 1;
                return std::string();
            }
            struct rlimit cpu = {};
            ::getrlimit(RLIMIT_CPU, &cpu);
            return std::to_string(double(cpu.rlim_cur) - processorSeconds());
        },
        [&](std::size_t i, ChildOutcome outcome) {
            EXPECT_STREQ(endName(outcome.end), "finished") << i;
            if (i == 1)
                left = outcome.result;
        },
        limits);
    ASSERT_FALSE(left.empty());
    // Whole seconds: the limit is what the child has used, rounded up, and
    // the limit more.
    EXPECT_GT(std::stod(left), 29.9);
    EXPECT_LT(std::stod(left), 31.05);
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
