// SPDX-License-Identifier: MIT
// Many layouts in one run: file names that are safe and distinct, outputs
// byte for byte those of one-layout runs, the index, a failing pair that
// costs only itself, the worst status, and the progress line on a terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "batch.h"
#include "keyboardmap.h"
#include "support/run.h"
#include "support/xkb_support.h"

using testsupport::fileExists;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::runXkb2zmap;
using testsupport::TempDir;

namespace {

namespace fs = std::filesystem;

TEST(XkbBatch, FileNamesAreSafeAndDistinct)
{
    const struct {
        const char *layout;
        const char *variant;
        bool header;
        const char *file;
    } cases[] = {
        {"us", "", false, "us.zmap"},
        {"us", "dvorak-intl", false, "us-dvorak-intl.zmap"},
        {"ch", "fr", true, "ch-fr.h"},
        {"a-b", "c", false, "a%2Db-c.zmap"},
        {"a", "-b", false, "a--b.zmap"},
        {"a-", "b", false, "a%2D-b.zmap"},
        {"../x", "", false, "%2E.%2Fx.zmap"},
        {".", "", false, "%2E.zmap"},
        {"x", ".", false, "x-..zmap"},
        {"x", "a/b", false, "x-a%2Fb.zmap"},
        {"x", "%", false, "x-%25.zmap"},
        {"x", "\xc3\xa9 \t", false, "x-%C3%A9%20%09.zmap"},
        {"ru+us", "r@x", false, "ru+us-r@x.zmap"},
    };
    std::set<std::string> names;
    for (const auto &c : cases) {
        const std::string name = xkb2zmap::batchFileName(c.layout, c.variant, c.header);
        EXPECT_EQ(name, c.file);
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
    }
}

// The counts that a one-layout run gives: records, compose rules, warning
// lines.
struct Single {
    std::string bytes;
    std::size_t mappings = 0;
    std::size_t compose = 0;
    std::size_t warnings = 0;
};

Single convertAlone(const TempDir &dir, const std::string &name, const std::vector<std::string> &extra = {})
{
    std::vector<std::string> args = extra;
    args.push_back(name);
    args.push_back(dir.file("single.out"));
    const RunResult r = runXkb2zmap(args);
    EXPECT_EQ(r.status, 0) << r.err;
    Single s;
    s.bytes = readFile(dir.file("single.out"));
    ZKeyboardMap::Zmap zmap;
    if (extra.empty() && ZKeyboardMap::loadZmap(s.bytes, zmap)) {
        s.mappings = zmap.keymap.size();
        s.compose = zmap.keycompose.size();
    }
    for (std::size_t at = 0; (at = r.err.find("Warning: ", at)) != std::string::npos; ++at)
        ++s.warnings;
    return s;
}

std::string row(const std::string &layout, const std::string &variant, const std::string &description,
                const std::string &file, const Single &s, int status)
{
    return layout + "\t" + variant + "\t" + description + "\t" + file + "\t" + std::to_string(s.mappings) + "\t"
           + std::to_string(s.compose) + "\t" + std::to_string(s.warnings) + "\t" + std::to_string(status) + "\n";
}

const std::string IndexHeader = "layout\tvariant\tdescription\tfile\tmappings\tcompose\twarnings\tstatus\n";

TEST(XkbBatchWithXkbData, NamedLayoutsAsOneLayoutRunsWriteThem)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    const std::string out = dir.file("out");
    fs::create_directory(out);
    // An old output of a pair that fails stays; a directory where a pair's
    // file belongs makes that pair fail alone. A failed pair's row names no
    // file ("-"): none was written.
    dir.write("out/xx.zmap", "previous");
    fs::create_directory(out + "/fr.zmap");
    const RunResult r = runXkb2zmap({"--batch", out, "us", "ch(fr)", "xx", "de(nodeadkeys)", "fr", "us"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "xkb2zmap: unknown layout 'xx'\n"
                     "Could not write to '" + out + "/fr.zmap'.\n"
                     "Converted 3 of 5 layouts into '" + out + "'; 2 failed (see '" + out + "/index.tsv').\n");
    EXPECT_EQ(readFile(out + "/xx.zmap"), "previous");

    const Single us = convertAlone(dir, "us");
    const Single ch = convertAlone(dir, "ch(fr)");
    const Single de = convertAlone(dir, "de(nodeadkeys)");
    EXPECT_EQ(readFile(out + "/us.zmap"), us.bytes);
    EXPECT_EQ(readFile(out + "/ch-fr.zmap"), ch.bytes);
    EXPECT_EQ(readFile(out + "/de-nodeadkeys.zmap"), de.bytes);
    EXPECT_GT(ch.compose, 0u);
    EXPECT_EQ(readFile(out + "/index.tsv"),
              IndexHeader + row("us", "", "English (US)", "us.zmap", us, 0)
                  + row("ch", "fr", "French (Switzerland)", "ch-fr.zmap", ch, 0)
                  + row("xx", "", "", "-", Single{}, 4)
                  + row("de", "nodeadkeys", "German (no dead keys)", "de-nodeadkeys.zmap", de, 0)
                  + row("fr", "", "French", "-", Single{}, 3));
}

TEST(XkbBatchWithXkbData, OptionsApplyToEveryLayout)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    const std::vector<std::string> options = {"--header", "--model", "pc104", "--options", "compose:ralt",
                                              "--no-compose"};
    std::vector<std::string> args = {"--batch", dir.path(), "us", "pl"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult r = runXkb2zmap(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Converted 2 of 2 layouts into '" + dir.path() + "'.\n");
    EXPECT_EQ(readFile(dir.file("us.h")), convertAlone(dir, "us", options).bytes);
    EXPECT_EQ(readFile(dir.file("pl.h")), convertAlone(dir, "pl", options).bytes);
    // Unknown names end the run before any layout.
    TempDir other;
    const RunResult unknown =
        runXkb2zmap({"--batch", other.path(), "us", "--model", "pc1O5", "--options", "bogus:x"});
    EXPECT_EQ(unknown.status, 4);
    EXPECT_EQ(unknown.err, "xkb2zmap: unknown model 'pc1O5'\nxkb2zmap: unknown option 'bogus:x'\n");
    EXPECT_EQ(testsupport::listing(other.path()), std::vector<std::string>{});
}

// A copy of the system's XKB data made of links, with a registry of its own.
std::string dataWithRegistry(const TempDir &dir)
{
    const std::string root = dir.file("xkb");
    fs::create_directories(root + "/rules");
    for (const char *part : {"keycodes", "types", "compat", "symbols"})
        fs::create_directory_symlink(xkb2zmap::systemXkbRoot() + "/" + part, root + "/" + part);
    for (const char *file : {"evdev", "xkb.dtd"})
        fs::create_symlink(xkb2zmap::systemXkbRoot() + "/rules/" + file, root + "/rules/" + file);
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE xkbConfigRegistry SYSTEM \"xkb.dtd\">\n"
                             "<xkbConfigRegistry version=\"1.1\">\n";
    const std::string models = "<modelList><model><configItem><name>pc105</name>"
                               "<description>A PC</description></configItem></model></modelList>\n";
    auto layout = [](const std::string &name, const std::string &description, const std::string &variants) {
        return "<layout><configItem><name>" + name + "</name><description>" + description
               + "</description></configItem><variantList>" + variants + "</variantList></layout>\n";
    };
    dir.write("xkb/rules/evdev.xml",
              head + models + "<layoutList>\n" + layout("us", "English",
                                                        "<variant><configItem><name>intl</name><description>"
                                                        "International</description></configItem></variant>")
                  + layout("nosuch", "Listed without data", "") + "</layoutList>\n<optionList/>\n"
                  + "</xkbConfigRegistry>\n");
    dir.write("xkb/rules/evdev.extras.xml",
              head + "<layoutList>\n<layout><configItem popularity=\"exotic\"><name>apl</name>"
                     "<description>APL</description></configItem></layout>\n</layoutList>\n"
                     "</xkbConfigRegistry>\n");
    return root;
}

// The registry's text reaches a terminal on standard output with its control
// characters escaped, as on standard error; tabs and line ends keep the
// listing's layout. Through a pipe it stays as it is.
TEST(XkbBatchWithXkbData, ListingOnATerminalEscapesControlCharacters)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    const std::string root = dataWithRegistry(dir);
    const std::string registry = readFile(root + "/rules/evdev.xml");
    fs::remove(root + "/rules/evdev.xml");
    const std::string hostile = "Eng\xc2\x9b" "2Jlish\x7f";
    std::string text = registry;
    text.replace(text.find("English"), 7, hostile);
    dir.write("xkb/rules/evdev.xml", text);
    testsupport::ChildOptions terminal;
    terminal.terminal_stdout = true;
    const RunResult shown = testsupport::Child(XKB2ZMAP_BINARY, {"--xkb-root", root, "--list"}, terminal).finish();
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out.substr(0, shown.out.find('\n') + 1), "us\t\tEng\\xc2\\x9b2Jlish\\x7f\n");
    const RunResult piped = runXkb2zmap({"--xkb-root", root, "--list"});
    EXPECT_EQ(piped.out.substr(0, piped.out.find('\n') + 1), "us\t\t" + hostile + "\n");
}

TEST(XkbBatchWithXkbData, AllLayoutsOfTheRegistry)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    const std::string root = dataWithRegistry(dir);
    // The directory is made when it is missing.
    const std::string out = dir.file("out");
    const RunResult r = runXkb2zmap({"--xkb-root", root, "--no-compose", "--all", out});
    // A registry entry without layout data is left out, and said so.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Converted 2 of 2 layouts into '" + out + "'; left out, without layout data: nosuch.\n");
    const std::vector<std::string> alone = {"--xkb-root", root, "--no-compose"};
    const Single us = convertAlone(dir, "us", alone);
    const Single intl = convertAlone(dir, "us(intl)", alone);
    EXPECT_EQ(readFile(out + "/us.zmap"), us.bytes);
    EXPECT_EQ(readFile(out + "/us-intl.zmap"), intl.bytes);
    // Exotic layouts only when named.
    EXPECT_EQ(testsupport::listing(out), (std::vector<std::string>{"index.tsv", "us-intl.zmap", "us.zmap"}));
    const std::string index = readFile(out + "/index.tsv");
    EXPECT_EQ(index.substr(0, IndexHeader.size()), IndexHeader);
    EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 3);
    EXPECT_EQ(index.find("nosuch"), std::string::npos) << index;
    EXPECT_NE(index.find("\nus\tintl\tInternational\tus-intl.zmap\t"), std::string::npos) << index;
    // Named, it is converted, and fails as it would alone.
    const RunResult named = runXkb2zmap({"--xkb-root", root, "--no-compose", "--batch", out, "nosuch"});
    EXPECT_EQ(named.status, 4);
    EXPECT_NE(named.err.find("Could not compile layout 'nosuch'.\n"), std::string::npos) << named.err;
}

// Several layouts at once write what one at a time writes: the same files,
// the same index, the same messages in the same order; a pair that fails
// fails alone.
TEST(XkbBatchWithXkbData, JobsChangeNothingButTheTime)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    const std::vector<std::string> pairs = {"us", "xx", "de(nodeadkeys)", "ch(fr)", "fr", "pl"};
    struct Run {
        RunResult result;
        std::string out;
    };
    std::vector<Run> runs;
    for (const char *jobs : {"1", "2", "3"}) {
        const std::string out = dir.file(std::string("out") + jobs);
        std::vector<std::string> args = {"--no-compose", "-j", jobs, "--batch", out};
        args.insert(args.end(), pairs.begin(), pairs.end());
        RunResult r = runXkb2zmap(args);
        // Messages name the directory: the same name for all.
        for (std::size_t at; (at = r.err.find(out)) != std::string::npos;)
            r.err.replace(at, out.size(), "DIR");
        runs.push_back({std::move(r), out});
    }
    const Run &one = runs.front();
    EXPECT_EQ(one.result.status, 4);
    EXPECT_EQ(one.result.err, "xkb2zmap: unknown layout 'xx'\n"
                              "Converted 5 of 6 layouts into 'DIR'; 1 failed (see 'DIR/index.tsv').\n");
    const std::vector<std::string> files = testsupport::listing(one.out);
    EXPECT_EQ(files.size(), 6u); // the index and five layouts
    for (const Run &other : runs) {
        EXPECT_EQ(other.result.status, one.result.status);
        EXPECT_EQ(other.result.err, one.result.err);
        ASSERT_EQ(testsupport::listing(other.out), files);
        for (const std::string &f : files)
            EXPECT_EQ(readFile(other.out + "/" + f), readFile(one.out + "/" + f)) << other.out << " " << f;
    }
}

TEST(XkbBatchWithXkbData, ProgressOnATerminalOnly)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    const std::vector<std::string> args = {"--no-compose", "--batch", dir.path(), "us", "de(nodeadkeys)"};
    const std::string summary = "Converted 2 of 2 layouts into '" + dir.path() + "'.\n";
    testsupport::ChildOptions terminal;
    terminal.terminal_stderr = true;
    const RunResult shown = testsupport::Child(XKB2ZMAP_BINARY, args, terminal).finish();
    EXPECT_EQ(shown.status, 0);
    // One line, redrawn in place: done and total, then the pair at work.
    EXPECT_EQ(shown.err, "\r\x1b[Kxkb2zmap: 0/2 done, converting us"
                         "\r\x1b[Kxkb2zmap: 1/2 done, converting de(nodeadkeys)"
                         "\r\x1b[K" + summary);
    const RunResult piped = runXkb2zmap(args);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, summary);
}

// Links that another user planted in DIR, to files outside it, are replaced
// by the run's own files and never written through, whether they lead to a
// file or to nothing.
TEST(XkbBatchWithXkbData, PlantedLinksAreReplacedNeverWrittenThrough)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    const std::string victim = dir.write("victim/important.conf", "secret\n");
    const std::string victim_index = dir.write("victim/index", "index of someone else\n");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    const std::string out = dir.file("shared");
    fs::create_directory(out);
    fs::create_symlink("../victim/important.conf", out + "/us.zmap");
    fs::create_symlink("../victim/index", out + "/index.tsv");
    fs::create_symlink("../victim/made", out + "/de.zmap");
    const RunResult r = runXkb2zmap({"--no-compose", "--batch", out, "us", "de"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(victim), "secret\n");
    EXPECT_EQ(readFile(victim_index), "index of someone else\n");
    EXPECT_FALSE(fs::exists(dir.file("victim/made")));
    for (const char *name : {"us.zmap", "de.zmap", "index.tsv"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out + "/" + name))) << name;
    }
    const Single us = convertAlone(dir, "us", {"--no-compose"});
    EXPECT_EQ(readFile(out + "/us.zmap"), us.bytes);
    EXPECT_EQ(readFile(out + "/index.tsv").substr(0, IndexHeader.size()), IndexHeader);
}

// One run at a time in a DIR: a second one ends at once, writing nothing.
TEST(XkbBatchWithXkbData, SecondRunInTheSameDirectoryRefused)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    dir.write("index.tsv", "old index\n");
    const int lock = ::open(dir.file(".xkb2zmap.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const RunResult r = runXkb2zmap({"--no-compose", "--batch", dir.path(), "us"});
    ::close(lock);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Another run is writing into '" + dir.path() + "'; try again when it has ended.\n");
    EXPECT_EQ(testsupport::listing(dir.path()), (std::vector<std::string>{".xkb2zmap.lock", "index.tsv"}));
    EXPECT_EQ(readFile(dir.file("index.tsv")), "old index\n");
    // A lock file that is a link is never opened through.
    TempDir linked;
    fs::create_symlink(dir.file("index.tsv"), linked.file(".xkb2zmap.lock"));
    const RunResult l = runXkb2zmap({"--no-compose", "--batch", linked.path(), "us"});
    EXPECT_EQ(l.status, 3);
    EXPECT_EQ(l.err, "Could not lock '" + linked.file(".xkb2zmap.lock")
                         + "': it must be a regular file that can be opened for writing.\n");
}

// Killed where nothing can clean up, a run into a DIR that holds an earlier
// run's index leaves no index that describes files it did not make, and no
// empty or partial file under a layout's name: at most hidden temporaries.
TEST(XkbBatchWithXkbData, KilledRunLeavesNoStaleIndexNorPartialFile)
{
    KEYCONV_NEED_XKB_DATA();
    TempDir dir;
    dir.write("index.tsv", IndexHeader + "us\t\tEnglish (US)\tus.zmap\t1\t99\t0\t0\n");
    dir.write("us.zmap", "an earlier run's file");
    testsupport::Child run(XKB2ZMAP_BINARY, {"--no-compose", "--all", dir.path()});
    bool converting = false;
    for (int i = 0; i < 6000 && !converting && run.running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        converting = fs::exists(dir.file("ad.zmap")) || fs::exists(dir.file("af.zmap"));
    }
    ASSERT_TRUE(converting) << "no layout was written";
    ASSERT_TRUE(run.kill(SIGKILL));
    EXPECT_EQ(run.finish().signal, SIGKILL);
    EXPECT_FALSE(fs::exists(dir.file("index.tsv")));
    for (const std::string &name : testsupport::listing(dir.path())) {
        if (name.front() == '.' || name == "us.zmap")
            continue;
        ZKeyboardMap::Zmap zmap;
        EXPECT_TRUE(ZKeyboardMap::loadZmap(readFile(dir.file(name)), zmap)) << name;
    }
}

} // namespace
