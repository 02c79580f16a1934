// SPDX-License-Identifier: MIT
#include "support/consoledata.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

#include "support/run.h"

namespace testsupport {

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string cacheDir()
{
    const std::string dir = environment("KEYCONV_CACHE_DIR");
    return dir.empty() ? std::string(KEYCONV_SOURCE_DIR) + "/.cache" : dir;
}

std::string consoleDataRoot(bool compressed)
{
    return cacheDir() + (compressed ? "/console-data/compressed" : "/console-data/plain");
}

std::optional<std::string> consoleDataMissing()
{
    // fetch.sh returns at once when the cache holds the pinned version, and
    // fails rather than take another one. Test programs may run side by
    // side, so the fetch is serialised by a lock file beside the package.
    std::error_code ignored;
    std::filesystem::create_directories(cacheDir(), ignored);
    const std::string lock_name = cacheDir() + "/console-data.lock";
    const int lock = ::open(lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0)
        return "cannot create " + lock_name;
    ::flock(lock, LOCK_EX);
    const RunResult r = runProgram(
        "/bin/bash", {std::string(KEYCONV_SOURCE_DIR) + "/test/consoledata/fetch.sh", cacheDir()});
    ::flock(lock, LOCK_UN);
    ::close(lock);
    namespace fs = std::filesystem;
    if (r.status == 0 && fs::is_directory(consoleDataRoot(false) + "/keymaps")
        && fs::is_directory(consoleDataRoot(true) + "/keymaps"))
        return std::nullopt;
    return "the pinned console-data package is not in " + cacheDir() + "/console-data: " + r.err;
}

std::string goldenPath(const std::string &name)
{
    return std::string(KEYCONV_SOURCE_DIR) + "/test/golden/" + name;
}

bool regenerateGolden() { return environment("KEYCONV_REGENERATE_GOLDEN") == "1"; }

} // namespace testsupport
