// SPDX-License-Identifier: MIT
// zmapdump --gallery: the page and the pictures from a folder's index.tsv,
// every text of the index escaped, no file named by it written outside the
// folder, and the page as chromium shows it: each picture drawn, and the
// filter box hiding the layouts that do not match.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "gallery.h"
#include "keyboardmap.h"
#include "support/run.h"
#include "support/zmapfile.h"
#include "zmapdump.h"
#ifdef KEYCONV_HAVE_PNG
#include "support/chromium.h"
#endif

using namespace ZKeyboardMap;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

const std::string Header = "layout\tvariant\tdescription\tfile\tmappings\tcompose\twarnings\tstatus\n";

const std::vector<Mapping> Letters = {
    {16, 'q', 0x51, 0, IsLetter, 0},
    {16, 'Q', 0x51, 1, IsLetter, 0},
};

int gallery(const std::string &dir, std::string &out, std::string &err)
{
    return zmapdump::run({"zmapdump", "--gallery", dir}, out, err);
}

// Text from the index is text on the page, wherever it stands: in the
// caption, in the words the filter reads, in the link and the picture.
TEST(ZmapdumpGallery, IndexTextIsEscaped)
{
    TempDir dir;
    dir.write("x%2Fy-a.zmap", testsupport::zmapBytes(Letters, {}));
    dir.write("index.tsv", Header + "x/y\ta\"b\t<script>alert(1)</script> & 'c'\tx%2Fy-a.zmap\t2\t0\t0\t0\n");
    std::string out, err;
    ASSERT_EQ(gallery(dir.path(), out, err), 0) << err;
    EXPECT_EQ(out, "Wrote '" + dir.file("index.html") + "': 1 of 1 layouts drawn.\n");
    const std::string page = readFile(dir.file("index.html"));
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &apos;c&apos;"), std::string::npos);
    EXPECT_NE(page.find("data-words=\"x/y(a&quot;b) &lt;script&gt;"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"x%252Fy-a.zmap\">x%2Fy-a.zmap</a>"), std::string::npos);
    EXPECT_NE(page.find("<img src=\"x%252Fy-a.svg\" loading=\"lazy\""), std::string::npos);
    // One script, the page's own; the picture none.
    EXPECT_EQ(page.find("<script>"), page.rfind("<script>"));
    const std::string svg = readFile(dir.file("x%2Fy-a.svg"));
    EXPECT_EQ(svg.find("<script"), std::string::npos);
    EXPECT_NE(svg.find("<title>x/y(a&quot;b): &lt;script&gt;"), std::string::npos);
}

// A layout that was not converted, or whose file is no zmap in the folder,
// gets a card without a picture; a file outside the folder is never
// written, whatever the index says or the folder holds.
TEST(ZmapdumpGallery, OnlyFilesInTheFolder)
{
    TempDir dir;
    dir.write("inner/us.zmap", testsupport::zmapBytes(Letters, {}));
    dir.write("evil.zmap", testsupport::zmapBytes(Letters, {}));
    dir.write("inner/index.tsv", Header + "us\t\tEnglish\tus.zmap\t2\t0\t0\t0\n"
                                          "custom\t\tA user-defined\tcustom.zmap\t0\t0\t0\t4\n"
                                          "failed\t\tFailed\t-\t0\t0\t0\t3\n"
                                          "up\t\tUp\t../evil.zmap\t2\t0\t0\t0\n"
                                          "hidden\t\tHidden\t.zmap\t2\t0\t0\t0\n"
                                          "header\t\tHeader\tus.h\t2\t0\t0\t0\n"
                                          "gone\t\tGone\tgone.zmap\t2\t0\t0\t0\n");
    // A link planted where a picture goes is replaced, never written through.
    dir.write("outside.svg", "keep");
    ASSERT_EQ(::symlink("../outside.svg", dir.file("inner/us.svg").c_str()), 0);
    std::string out, err;
    EXPECT_EQ(gallery(dir.file("inner"), out, err), 3);
    EXPECT_EQ(readFile(dir.file("outside.svg")), "keep");
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file("inner/us.svg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    const std::string index = dir.file("inner/index.tsv");
    EXPECT_NE(err.find(index + ", line 5: '../evil.zmap' is no zmap file in the folder; left out\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(index + ", line 6: '.zmap' is no zmap file"), std::string::npos) << err;
    EXPECT_NE(err.find(index + ", line 7: 'us.h' is no zmap file"), std::string::npos) << err;
    // A layout that failed names no file: listed, with no message.
    EXPECT_EQ(err.find("'-'"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot read '" + dir.file("inner/gone.zmap") + "'"), std::string::npos) << err;
    EXPECT_FALSE(fileExists(dir.file("evil.svg")));
    EXPECT_TRUE(fileExists(dir.file("inner/us.svg")));
    const std::string page = readFile(dir.file("inner/index.html"));
    EXPECT_NE(page.find("not converted (status 4)"), std::string::npos);
    EXPECT_NE(page.find("not converted (status 3)"), std::string::npos);
    EXPECT_EQ(page.find("href=\"..%2Fevil.zmap\""), std::string::npos);
    EXPECT_EQ(out, "Wrote '" + dir.file("inner/index.html") + "': 1 of 7 layouts drawn.\n");
}

TEST(ZmapdumpGallery, Failures)
{
    TempDir dir;
    const struct {
        std::string index; // empty: none
        int status;
        std::string err;
    } cases[] = {
        {"", 2, "zmapdump: cannot read '" + dir.file("index.tsv") + "': No such file or directory\n"},
        {"layout\tfile\n", 3, "zmapdump: " + dir.file("index.tsv") + ": line 1: no column 'variant'"},
        {Header + "us\t\tEnglish\tus.zmap\n", 3,
         "zmapdump: " + dir.file("index.tsv") + ": line 2: 4 fields where the header has 8\n"},
    };
    for (const auto &c : cases) {
        if (!c.index.empty())
            dir.write("index.tsv", c.index);
        std::string out, err;
        EXPECT_EQ(gallery(dir.path(), out, err), c.status) << c.err;
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
        EXPECT_EQ(out, "");
        EXPECT_FALSE(fileExists(dir.file("index.html")));
    }
    std::string out, err;
    EXPECT_EQ(zmapdump::run({"zmapdump", "--gallery"}, out, err), 1);
    EXPECT_EQ(zmapdump::run({"zmapdump", "--gallery", "a", "b"}, out, err), 1);
}

#ifdef KEYCONV_HAVE_PNG
// The pixels of a screenshot that are not near white.
std::size_t inkIn(const testsupport::Image &image, unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    std::size_t ink = 0;
    for (unsigned y = y0; y < y1 && y < image.height; ++y) {
        for (unsigned x = x0; x < x1 && x < image.width; ++x) {
            const unsigned char *p = image.at(x, y);
            ink += p[0] < 200 || p[1] < 200 || p[2] < 200;
        }
    }
    return ink;
}

// Why a gallery test in chromium cannot run here ("" where it can): it
// needs the browser and xkb2zmap, whose layouts it shows.
std::string cannotShowLayouts(const std::string &browser)
{
    if (browser.empty())
        return "chromium is not installed (Debian: apt-get install chromium)";
    if (std::string(XKB2ZMAP_BINARY).empty() || !fileExists(XKB2ZMAP_BINARY))
        return "xkb2zmap is not built";
    return "";
}

// A few layouts that xkb2zmap converts, in chromium: every picture drawn in
// its card, and a filter (the text after "#" fills the box and sends the
// same input event as typing) leaves exactly the matching cards.
TEST(ZmapdumpGallery, ChromiumShowsEveryPictureAndFilters)
{
    const std::string browser = testsupport::chromium();
    if (const std::string why = cannotShowLayouts(browser); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    const testsupport::RunResult made = testsupport::runProgram(
        XKB2ZMAP_BINARY, {"--no-compose", "--batch", dir.file("zmaps"), "us", "de", "ch(fr)", "ru(phonetic)"});
    if (made.status != 0 && std::getenv("KEYCONV_REQUIRE_XKB_DATA") == nullptr)
        GTEST_SKIP() << "xkb2zmap cannot convert here: " << made.err;
    ASSERT_EQ(made.status, 0) << made.err;
    std::string out, err;
    ASSERT_EQ(gallery(dir.file("zmaps"), out, err), 0) << err;
    const std::string url = "file://" + dir.file("zmaps/index.html");

    // Every picture drawn, each in its card of the 2 by 2 grid that a laptop
    // screen shows.
    const std::string png = dir.file("shot.png");
    testsupport::RunResult r = testsupport::runChromium(
        browser, dir.path(), "p0", {"--virtual-time-budget=5000", "--window-size=1366,900", "--screenshot=" + png},
        url);
    ASSERT_EQ(r.status, 0) << r.err;
    testsupport::Image image;
    ASSERT_TRUE(testsupport::readPng(png, image)) << r.err;
    const unsigned cards[][2] = {{30, 120}, {700, 120}, {30, 430}, {700, 430}};
    for (const auto &card : cards)
        EXPECT_GT(inkIn(image, card[0], card[1], card[0] + 630, card[1] + 260), 5000u)
            << "no picture drawn at " << card[0] << "," << card[1];

    // The filter, in the document after the page's script ran.
    const struct {
        std::string typed;
        std::vector<std::string> shown;
    } filters[] = {
        {"FRENCH", {"ch(fr)"}}, // any case, in the description
        {"zzz", {}},
    };
    int profile = 1;
    for (const auto &f : filters) {
        r = testsupport::runChromium(browser, dir.path(), "p" + std::to_string(profile++),
                                     {"--virtual-time-budget=5000", "--dump-dom"}, url + "#" + f.typed);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> shown;
        for (std::size_t at = r.out.find("<figure"); at != std::string::npos; at = r.out.find("<figure", at + 1)) {
            const std::string tag = r.out.substr(at, r.out.find('>', at) - at);
            if (tag.find("hidden") != std::string::npos)
                continue;
            const std::size_t name = r.out.find("<span class=\"name\">", at) + 19;
            shown.push_back(r.out.substr(name, r.out.find('<', name) - name));
        }
        EXPECT_EQ(shown, f.shown) << "typed '" << f.typed << "'";
        EXPECT_NE(r.out.find(std::to_string(f.shown.size()) + " of 4 shown"), std::string::npos) << f.typed;
    }
}

// Lower case, for the filter, which ignores case.
std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The lines of the text in the element <pre id="result"> of a DOM dump.
std::vector<std::string> resultLines(const std::string &dom)
{
    std::vector<std::string> lines;
    const std::size_t open = dom.find("<pre id=\"result\">");
    if (open == std::string::npos)
        return lines;
    const std::size_t begin = open + 17;
    const std::string text = dom.substr(begin, dom.find("</pre>", begin) - begin);
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Every layout of the registry, as xkb2zmap --all writes them, on the page
// in chromium: each of its pictures loads and is drawn with the text of its
// keys (a picture that did not load, or drew nothing, has no near-black
// pixel; the fewest any registry layout draws are a few thousand, a map
// with a single key over 2,000), and typing into the filter box leaves
// exactly the cards that name what was typed.
TEST(ZmapdumpGallery, ChromiumDrawsEveryRegistryLayout)
{
#ifdef KEYCONV_SANITIZED
    GTEST_SKIP() << "the browser's work is the same in every build, and the gallery's code is "
                    "checked under the sanitizers by the tests above";
#endif
    const std::string browser = testsupport::chromium();
    if (const std::string why = cannotShowLayouts(browser); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    const std::string zmaps = dir.file("zmaps");
    const testsupport::RunResult made = testsupport::runProgram(XKB2ZMAP_BINARY, {"--no-compose", "--all", zmaps});
    if (made.status != 0 && std::getenv("KEYCONV_REQUIRE_XKB_DATA") == nullptr)
        GTEST_SKIP() << "xkb2zmap cannot convert here: " << made.err;
    ASSERT_EQ(made.status, 0) << made.err;

    // The layouts, from the index: name (with its variant), description, file.
    struct Row {
        std::string name, description, file;
    };
    std::vector<Row> rows;
    {
        const std::string index = readFile(zmaps + "/index.tsv");
        std::size_t at = index.find('\n') + 1;
        while (at < index.size()) {
            const std::size_t end = index.find('\n', at);
            std::vector<std::string> cells;
            std::size_t cell = at;
            for (std::size_t tab; (tab = index.find('\t', cell)) < end; cell = tab + 1)
                cells.push_back(index.substr(cell, tab - cell));
            cells.push_back(index.substr(cell, end - cell));
            ASSERT_GE(cells.size(), 4u) << index.substr(at, end - at);
            rows.push_back({cells[1].empty() ? cells[0] : cells[0] + "(" + cells[1] + ")", cells[2], cells[3]});
            at = end + 1;
        }
    }
    ASSERT_GT(rows.size(), 500u) << "the registry here has few layouts";

    std::string out, err;
    ASSERT_EQ(gallery(zmaps, out, err), 0) << err;
    const std::string count = std::to_string(rows.size());
    EXPECT_EQ(out, "Wrote '" + zmaps + "/index.html': " + count + " of " + count + " layouts drawn.\n");

    dir.write("zmaps/probe.html", readFile(std::string(KEYCONV_TEST_DATA) + "/gallery/probe.html"));
    const testsupport::RunResult r = testsupport::runChromium(
        browser, dir.path(), "p", {"--allow-file-access-from-files", "--virtual-time-budget=30000", "--dump-dom"},
        "file://" + zmaps + "/probe.html#german");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = resultLines(r.out);
    ASSERT_FALSE(lines.empty()) << r.out.substr(0, 2000);
    ASSERT_EQ(lines.back(), "finished") << lines.back();
    ASSERT_GE(lines.size(), rows.size() + 2);

    // One line per picture, in the order of the index: file, width, ink.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string svg = rows[i].file.substr(0, rows[i].file.size() - 5) + ".svg";
        std::istringstream line(lines[i]);
        std::string src;
        unsigned width = 0, dark = 0;
        line >> src >> width >> dark;
        EXPECT_EQ(src, svg);
        EXPECT_GT(width, 0u) << svg << " did not load";
        EXPECT_GE(dark, 1000u) << svg << " is drawn without its keys' text";
    }

    // The filter: every card that names "german" (any case) stays, every
    // card left names it, and the page counts them.
    std::vector<std::string> shown(lines.begin() + static_cast<std::ptrdiff_t>(rows.size()) + 1, lines.end() - 1);
    std::size_t named = 0;
    for (const Row &row : rows) {
        const bool names = lower(row.name + " " + row.description + " " + row.file).find("german") != std::string::npos;
        const bool isShown = std::find(shown.begin(), shown.end(), row.name) != shown.end();
        named += names;
        EXPECT_EQ(isShown, names) << row.name << ": " << row.description;
    }
    EXPECT_GT(named, 10u);
    EXPECT_EQ(lines[rows.size()], "shown: " + std::to_string(shown.size()) + " of " + count + " shown");
    EXPECT_EQ(shown.size(), named);
}
#endif

} // namespace
