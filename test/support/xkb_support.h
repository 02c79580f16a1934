// SPDX-License-Identifier: MIT
#pragma once
// Helpers of the xkb2zmap tests: fixture keymaps compiled from test/data/xkb,
// and the rule for tests that need the installed XKB data.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/run.h"
#include "xkbdata.h"

namespace testsupport {

// Runs the xkb2zmap binary that this build produced.
inline RunResult runXkb2zmap(const std::vector<std::string> &args, const std::string &cwd = {})
{
    return runProgram(XKB2ZMAP_BINARY, args, cwd);
}

inline bool xkbDataInstalled()
{
    return fileExists(xkb2zmap::systemXkbRoot() + "/rules/evdev.xml");
}

inline bool xkbDataRequired()
{
    const char *v = std::getenv("KEYCONV_REQUIRE_XKB_DATA");
    return v && std::string(v) == "1";
}

// A keymap compiled from a fixture file, with the context that owns it.
struct FixtureKeymap {
    xkb2zmap::LibraryLog log;
    xkb2zmap::ContextPtr context;
    xkb2zmap::KeymapPtr keymap;
};

// Compiles test/data/xkb/<name>; `keymap` is null when it does not compile.
inline std::unique_ptr<FixtureKeymap> loadFixture(const std::string &name)
{
    auto f = std::make_unique<FixtureKeymap>();
    f->context = xkb2zmap::makeContext(std::string(KEYCONV_TEST_DATA) + "/xkb", f->log);
    if (f->context)
        f->keymap = xkb2zmap::compileText(f->context.get(),
                                          readFile(std::string(KEYCONV_TEST_DATA) + "/xkb/" + name));
    return f;
}

} // namespace testsupport

// Ends a test that needs the installed XKB data where there is none: skipped
// with a message, or failed when KEYCONV_REQUIRE_XKB_DATA=1 (as in CI).
#define KEYCONV_NEED_XKB_DATA()                                                                   \
    do {                                                                                          \
        if (!testsupport::xkbDataInstalled()) {                                                   \
            if (testsupport::xkbDataRequired())                                                   \
                FAIL() << "no XKB data in " << xkb2zmap::systemXkbRoot()                          \
                       << " and KEYCONV_REQUIRE_XKB_DATA=1";                                      \
            GTEST_SKIP() << "no XKB data in " << xkb2zmap::systemXkbRoot()                        \
                         << " (install xkb-data; KEYCONV_REQUIRE_XKB_DATA=1 makes this a failure)"; \
        }                                                                                         \
    } while (0)
