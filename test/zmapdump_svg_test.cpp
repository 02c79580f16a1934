// SPDX-License-Identifier: MIT
// zmapdump --svg: the keyboards' shapes, a document that an XML parser
// takes whatever the map and the file name hold, the labels of each key, and
// the picture a real browser (Debian's chromium, headless) draws of it: the
// characters of a small map where their keys are, each one's own glyph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <linux/input-event-codes.h>

#include "keyboardmap.h"
#include "support/consoledata.h"
#include "support/run.h"
#include "support/zmapfile.h"
#include "svg.h"
#include "zmapdump.h"

#ifdef KEYCONV_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif
#ifdef KEYCONV_HAVE_PNG
#include "support/chromium.h"
#endif

using namespace ZKeyboardMap;
using testsupport::zmapBytes;

namespace {

// A small map: a letter key with four characters, a digit key, a dead key,
// a key with a character beyond Latin-1, Shift, Compose and Escape keys.
const std::vector<Mapping> SmallMap = {
    {1, 0xffff, 0x01000000, 0, 0, 0},
    {2, 0x0031, 0x00000031, 0, 0, 0},
    {2, 0x0021, 0x00000021, 1, 0, 0},
    {16, 0x0071, 0x00000051, 0, IsLetter, 0},
    {16, 0x0051, 0x00000051, 1, IsLetter, 0},
    {16, 0x0040, 0x00000040, 2, 0, 0},
    {16, 0x03a9, 0x01ffffff, 3, 0, 0},
    {18, 0x0065, 0x00000045, 0, IsLetter, 0},
    {18, 0x20ac, 0x01ffffff, 2, 0, 0},
    {40, 0x0027, 0x01001251, 0, IsDead, 0},
    {42, 0xffff, 0x01000020, 0, IsModifier, ModShift},
    {100, 0xffff, 0x01001120, 0, 0, 0},
    {200, 0x0061, 0x00000041, 0, 0, 0}, // on no keyboard drawn
};

#ifdef KEYCONV_HAVE_LIBXML2
// The document parsed by libxml2, or null where it is no well-formed XML.
struct Document {
    explicit Document(const std::string &text)
        : doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "keyboard.svg", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING))
    {
    }
    ~Document() { xmlFreeDoc(doc); }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    xmlDocPtr doc;
};

std::string attribute(xmlNodePtr node, const char *name)
{
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    std::string text = value ? reinterpret_cast<const char *>(value) : "";
    xmlFree(value);
    return text;
}

std::string content(xmlNodePtr node)
{
    xmlChar *value = xmlNodeGetContent(node);
    std::string text = value ? reinterpret_cast<const char *>(value) : "";
    xmlFree(value);
    return text;
}

bool named(xmlNodePtr node, const char *name)
{
    return node->type == XML_ELEMENT_NODE
           && std::string(reinterpret_cast<const char *>(node->name)) == name;
}

// Every element below `node` (itself included) with the tag `name`.
void collect(xmlNodePtr node, const char *name, std::vector<xmlNodePtr> &out)
{
    for (; node; node = node->next) {
        if (named(node, name))
            out.push_back(node);
        collect(node->children, name, out);
    }
}

// The labels of each key: key code -> (class, text) of its text elements,
// and the class of its keycap.
struct KeyLabels {
    std::string cap;
    std::vector<std::pair<std::string, std::string>> texts;
    double x = 0, y = 0, width = 0, height = 0;
};

std::map<int, KeyLabels> keyLabels(xmlDocPtr doc)
{
    std::map<int, KeyLabels> keys;
    std::vector<xmlNodePtr> groups;
    collect(xmlDocGetRootElement(doc), "g", groups);
    for (xmlNodePtr g : groups) {
        const std::string id = attribute(g, "id");
        if (id.rfind("key", 0) != 0)
            continue;
        KeyLabels &k = keys[std::stoi(id.substr(3))];
        for (xmlNodePtr child = g->children; child; child = child->next) {
            if (named(child, "rect") || named(child, "path"))
                k.cap = attribute(child, "class");
            if (named(child, "rect")) {
                k.x = std::stod(attribute(child, "x"));
                k.y = std::stod(attribute(child, "y"));
                k.width = std::stod(attribute(child, "width"));
                k.height = std::stod(attribute(child, "height"));
            }
            if (named(child, "text"))
                k.texts.emplace_back(attribute(child, "class"), content(child));
        }
    }
    return keys;
}
#endif

} // namespace

// The 105 keys of the ISO keyboard and the 104 of the ANSI one, each once,
// none over another, all inside the drawing.
TEST(ZmapdumpSvg, Keyboards)
{
    const struct {
        zmapdump::Geometry geometry;
        std::size_t keys;
        bool has_102nd;
    } cases[] = {{zmapdump::Geometry::Iso, 105, true}, {zmapdump::Geometry::Ansi, 104, false}};
    for (const auto &c : cases) {
        const std::vector<zmapdump::KeyPlace> keys = zmapdump::keyboardKeys(c.geometry);
        EXPECT_EQ(keys.size(), c.keys);
        std::set<uint16_t> codes;
        for (const auto &k : keys) {
            codes.insert(k.keycode);
            EXPECT_GE(k.x, 0);
            EXPECT_LE(k.x + k.width, 22.5);
            EXPECT_LE(k.y + k.height, 6.5);
        }
        EXPECT_EQ(codes.size(), keys.size()) << "a key code twice";
        EXPECT_EQ(codes.count(KEY_102ND), c.has_102nd ? 1u : 0u);
        // Each key as rectangles: a key of two rows whose lower row starts
        // further right as its upper row and that lower part.
        struct Area {
            uint16_t keycode;
            double x, y, width, height;
        };
        std::vector<Area> areas;
        for (const auto &k : keys) {
            if (k.lower_x == k.x) {
                areas.push_back({k.keycode, k.x, k.y, k.width, k.height});
            } else {
                areas.push_back({k.keycode, k.x, k.y, k.width, 1});
                areas.push_back({k.keycode, k.lower_x, k.y + 1, k.x + k.width - k.lower_x, k.height - 1});
            }
        }
        for (std::size_t i = 0; i < areas.size(); ++i) {
            for (std::size_t j = i + 1; j < areas.size(); ++j) {
                const Area &a = areas[i], &b = areas[j];
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x
                                   || a.y + a.height <= b.y || b.y + b.height <= a.y;
                EXPECT_TRUE(apart || a.keycode == b.keycode)
                    << a.keycode << " and " << b.keycode << " overlap";
            }
        }
    }
    EXPECT_EQ(zmapdump::parseGeometry("iso"), zmapdump::Geometry::Iso);
    EXPECT_EQ(zmapdump::parseGeometry("ansi"), zmapdump::Geometry::Ansi);
    EXPECT_EQ(zmapdump::parseGeometry("ISO"), std::nullopt);
}

TEST(ZmapdumpSvg, TextIsEscaped)
{
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"de.zmap", "de.zmap"},
        {"<&>\"'", "&lt;&amp;&gt;&quot;&apos;"},
        {"\xc3\xa4\xe2\x82\xac", "\xc3\xa4\xe2\x82\xac"},  // ä€ stay
        {"a\nb\x1b", "a\\x0ab\\x1b"},                       // control characters
        {"\xff\xc3(", "\\xff\\xc3("},                       // no UTF-8
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                // a surrogate
        {"\xef\xbf\xbe", "\\xef\\xbf\\xbe"},                // U+FFFE, no XML character
        {std::string("a\0b", 3), "a\\x00b"},
        // Characters that would reorder or hide the text around them, and
        // DEL and C1, show as key labels show them.
        {"evil\xe2\x80\xaepamz.zmap", "evilU+202Epamz.zmap"},      // RIGHT-TO-LEFT OVERRIDE
        {"a\xe2\x81\xa6q\xe2\x81\xa9", "aU+2066qU+2069"},         // isolates
        {"a\xe2\x80\x8fq\xd8\x9c", "aU+200FqU+061C"},              // marks
        {"a\xe2\x80\x8bq\xef\xbb\xbf", "aU+200BqU+FEFF"},         // zero width
        {"a\x7f\xc2\x9b[2J\xc2\x85", "aU+007FU+009B[2JU+0085"},   // DEL, CSI, NEL
        {"a\xc2\xa0q\xcc\x81", "a\xc2\xa0q\xcc\x81"},              // no-break space, an accent stay
    };
    for (const auto &c : cases)
        EXPECT_EQ(zmapdump::xmlText(c.bytes), c.text) << c.text;
}

#ifdef KEYCONV_HAVE_LIBXML2
// Whatever a record's character and the file's name hold, the document is
// well-formed XML with the name in its title, and it holds nothing that is
// fetched or run.
TEST(ZmapdumpSvg, WellFormedWhateverTheMapHolds)
{
    std::vector<Mapping> hostile = SmallMap;
    uint16_t keycode = 16;
    for (const uint16_t u : {0x003c, 0x0026, 0x0022, 0xd800, 0xdfff, 0xfffe, 0x0001, 0x0301,
                             0x0020, 0x00a0, 0x200b, 0xe000})
        hostile.push_back({keycode++, u, 0x01ffffff, 3, IsDead, 0});
    std::sort(hostile.begin(), hostile.end(),
              [](const Mapping &a, const Mapping &b) { return a.keycode < b.keycode; });
    const std::string name = "<x & \"y\">\n\xff.zmap";
    for (const auto geometry : {zmapdump::Geometry::Iso, zmapdump::Geometry::Ansi}) {
        for (const std::vector<Mapping> *keymap : {&SmallMap, static_cast<const std::vector<Mapping> *>(&hostile)}) {
            const std::string svg = zmapdump::keyboardSvg(name, *keymap, 3, geometry);
            Document d(svg);
            ASSERT_NE(d.doc, nullptr) << svg;
            xmlNodePtr root = xmlDocGetRootElement(d.doc);
            ASSERT_TRUE(named(root, "svg"));
            std::vector<xmlNodePtr> titles;
            collect(root, "title", titles);
            ASSERT_EQ(titles.size(), 1u);
            EXPECT_EQ(content(titles[0]), "zmap '<x & \"y\">\\x0a\\xff.zmap': "
                                          + std::to_string(keymap->size())
                                          + " mapping records, 3 compose rules");
            for (const char *outside : {"<script", "href", "url(", "@import", "@font-face", "<image",
                                        "<foreignObject"})
                EXPECT_EQ(svg.find(outside), std::string::npos) << outside;
        }
    }
}

// Each key of the small map is labelled from its records: characters in
// their corners, the dead key and the Compose key marked, keys without
// characters named, keys without records grey, counts in the subtitle.
TEST(ZmapdumpSvg, KeyLabels)
{
    const std::string svg = zmapdump::keyboardSvg("small.zmap", SmallMap, 0, zmapdump::Geometry::Iso);
    Document d(svg);
    ASSERT_NE(d.doc, nullptr);
    std::map<int, KeyLabels> keys = keyLabels(d.doc);
    EXPECT_EQ(keys.size(), 105u);
    using Texts = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(keys[KEY_Q].texts, (Texts{{"char", "q"}, {"char", "Q"}, {"char", "@"}, {"char", "Ω"}}));
    EXPECT_EQ(keys[KEY_1].texts, (Texts{{"char", "1"}, {"char", "!"}}));
    EXPECT_EQ(keys[KEY_E].texts, (Texts{{"char", "e"}, {"char", "€"}}));
    EXPECT_EQ(keys[KEY_APOSTROPHE].texts, (Texts{{"dead", "'"}}));
    EXPECT_EQ(keys[KEY_LEFTSHIFT].texts, (Texts{{"name", "Shift"}}));
    EXPECT_EQ(keys[KEY_ESC].texts, (Texts{{"name", "Escape"}}));
    EXPECT_EQ(keys[KEY_RIGHTALT].texts, (Texts{{"compose", "Compose"}}));
    EXPECT_EQ(keys[KEY_RIGHTALT].cap, "composekey");
    EXPECT_EQ(keys[KEY_Q].cap, "key");
    EXPECT_EQ(keys[KEY_W].cap, "empty");
    EXPECT_EQ(keys[KEY_W].texts, (Texts{{"absent", "W"}})); // grey, but named
    EXPECT_EQ(keys[KEY_ENTER].cap, "empty");
    EXPECT_NE(svg.find(">ISO keyboard, 105 keys: 7 with records, 98 without; 1 more key codes of "
                       "the map are not on it<"),
              std::string::npos);
    const std::string ansi = zmapdump::keyboardSvg("small.zmap", SmallMap, 0, zmapdump::Geometry::Ansi);
    EXPECT_NE(ansi.find(">ANSI keyboard, 104 keys: 7 with records, 97 without;"), std::string::npos);
}

// What an XKB layout gives the keys without characters, and keys whose
// corners repeat: the names printed on keyboards, each corner shown once.
TEST(ZmapdumpSvg, LabelsPeopleRead)
{
    // clang-format off
    const std::vector<Mapping> xkb = {
        {KEY_E, 'e', 0x45, 0, IsLetter, 0}, {KEY_E, 'E', 0x45, 1, IsLetter, 0},
        {KEY_E, 'e', 0x45, 2, IsLetter, 0}, {KEY_E, 'E', 0x45, 3, IsLetter, 0},  // no third level
        {KEY_R, 'r', 0x52, 0, IsLetter, 0}, {KEY_R, 'R', 0x52, 1, IsLetter, 0},
        {KEY_R, 0xb6, 0xb6, 2, 0, 0},       {KEY_R, 0xb6, 0xb6, 3, 0, 0},        // one on AltGr
        {KEY_SPACE, ' ', 0x20, 0, 0, 0},    {KEY_SPACE, ' ', 0x20, 1, 0, 0},
        {KEY_SPACE, ' ', 0x20, 2, 0, 0},    {KEY_SPACE, ' ', 0x20, 3, 0, 0},
        {KEY_KP7, '7', 0x20000037, 0, 0, 0}, {KEY_KP7, 0xffff, 0x21000010, 1, 0, 0},
        {KEY_KP7, '7', 0x20000037, 2, 0, 0}, {KEY_KP7, 0xffff, 0x21000010, 3, 0, 0},
        {KEY_KP8, '8', 0x20000038, 0, 0, 0}, {KEY_KP8, 0xffff, 0x21000013, 1, 0, 0},
        {KEY_KP8, '8', 0x20000038, 2, 0, 0}, {KEY_KP8, 0xffff, 0x21000013, 3, 0, 0},
        {KEY_KPDOT, ',', 0x2000002c, 0, 0, 0}, {KEY_KPDOT, 0xffff, 0x21000007, 1, 0, 0},
        {KEY_ENTER, 0xffff, 0x01000004, 0, 0, 0},
        {KEY_HOME, 0xffff, 0x01000010, 0, 0, 0},
        {KEY_PAGEUP, 0xffff, 0x01000016, 0, 0, 0},
        {KEY_DELETE, 0xffff, 0x01000007, 0, 0, 0},
        {KEY_END, 0xffff, 0x01000011, 0, 0, 0},
        {KEY_PAGEDOWN, 0xffff, 0x01000017, 0, 0, 0},
    };
    // clang-format on
    std::vector<Mapping> sorted = xkb;
    std::sort(sorted.begin(), sorted.end(), [](const Mapping &a, const Mapping &b) {
        return a.keycode != b.keycode ? a.keycode < b.keycode : a.modifiers < b.modifiers;
    });
    Document d(zmapdump::keyboardSvg("xkb.zmap", sorted, 0, zmapdump::Geometry::Iso));
    ASSERT_NE(d.doc, nullptr);
    std::map<int, KeyLabels> keys = keyLabels(d.doc);
    using Texts = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(keys[KEY_E].texts, (Texts{{"char", "e"}, {"char", "E"}}));
    EXPECT_EQ(keys[KEY_R].texts, (Texts{{"char", "r"}, {"char", "R"}, {"char", "¶"}}));
    EXPECT_EQ(keys[KEY_SPACE].texts, (Texts{{"char", "␣"}}));
    EXPECT_EQ(keys[KEY_KP7].texts, (Texts{{"char", "7"}, {"name small", "Home"}}));
    EXPECT_EQ(keys[KEY_KP8].texts, (Texts{{"char", "8"}, {"name small", "Up"}}));
    EXPECT_EQ(keys[KEY_KPDOT].texts, (Texts{{"char", ","}, {"name small", "Delete"}}));
    const struct {
        int keycode;
        const char *label;
    } names[] = {
        {KEY_ENTER, "Enter"},     {KEY_HOME, "Home"},         {KEY_PAGEUP, "Page Up"},
        {KEY_DELETE, "Delete"},   {KEY_END, "End"},           {KEY_PAGEDOWN, "Page Down"},
    };
    for (const auto &n : names)
        EXPECT_EQ(keys[n.keycode].texts, (Texts{{"name", n.label}})) << n.label;
    // Keys without records are grey, but named all the same.
    const struct {
        int keycode;
        const char *label;
    } absent[] = {{KEY_SYSRQ, "Print Screen"}, {KEY_LEFTMETA, "Super"}, {KEY_COMPOSE, "Menu"},
                  {KEY_W, "W"},                {KEY_KPENTER, "Enter"},  {KEY_INSERT, "Insert"}};
    for (const auto &n : absent) {
        EXPECT_EQ(keys[n.keycode].cap, "empty") << n.label;
        EXPECT_EQ(keys[n.keycode].texts, (Texts{{"absent", n.label}})) << n.label;
    }
    for (const auto &[code, key] : keys)
        EXPECT_FALSE(key.texts.empty()) << "key " << code << " left blank";
}

// --title names the layout in the picture's title; the file and the
// counts follow below it.
TEST(ZmapdumpSvg, TitleNamesTheLayout)
{
    testsupport::TempDir dir;
    const std::string file = dir.write("small.zmap", zmapBytes(SmallMap, {{0x60, 0x61, 0xe0}}));
    std::string out, err;
    ASSERT_EQ(zmapdump::run({"zmapdump", "--svg", "--title", "German <de> & more", file}, out, err), 0)
        << err;
    Document d(out);
    ASSERT_NE(d.doc, nullptr);
    std::vector<xmlNodePtr> texts;
    collect(xmlDocGetRootElement(d.doc), "text", texts);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(attribute(texts[0], "class"), "title");
    EXPECT_EQ(content(texts[0]), "German <de> & more");
    EXPECT_EQ(content(texts[1]).rfind("zmap '" + file + "': 13 mapping records, 1 compose rules; ISO "
                                      "keyboard, 105 keys: 7 with records",
                                      0),
              0u)
        << content(texts[1]);
    std::vector<xmlNodePtr> titles;
    collect(xmlDocGetRootElement(d.doc), "title", titles);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(content(titles[0]), "German <de> & more");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"zmapdump", "--title", "x", file}, {"zmapdump", "--svg", "--title"}}) {
        err.clear();
        EXPECT_EQ(zmapdump::run(args, out, err), 1) << args.size();
    }
}
#endif

TEST(ZmapdumpSvg, CommandLine)
{
    testsupport::TempDir dir;
    const std::string file = dir.write("small.zmap", zmapBytes(SmallMap, {{0x60, 0x61, 0xe0}}));
    std::string out, err;
    EXPECT_EQ(zmapdump::run({"zmapdump", "--svg", file}, out, err), 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, zmapdump::keyboardSvg(file, SmallMap, 1, zmapdump::Geometry::Iso));
    out.clear();
    EXPECT_EQ(zmapdump::run({"zmapdump", "--geometry=ansi", "--svg", file}, out, err), 0);
    EXPECT_EQ(out, zmapdump::keyboardSvg(file, SmallMap, 1, zmapdump::Geometry::Ansi));
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--svg", "--geometry", "jis", file}, 1, "zmapdump: --geometry needs iso or ansi, not 'jis'\n"},
        {{"--geometry", "iso", file}, 1, "zmapdump: --geometry goes with --svg\n"},
        {{"--svg", "--geometry"}, 1, "zmapdump: --geometry needs iso or ansi\n"},
        {{"--svg", "--check", file}, 1, "zmapdump: --svg and --check cannot be used together\n"},
        {{"--svg", dir.write("short.zmap", std::string("ZMAP\0\0\0\1", 8))}, 3, "file ends after 8 bytes"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"zmapdump"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        out.clear();
        err.clear();
        EXPECT_EQ(zmapdump::run(args, out, err), c.status) << c.err;
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
}

#if defined(KEYCONV_HAVE_LIBXML2) && defined(KEYCONV_HAVE_PNG)
namespace {

struct Box {
    double x0, y0, x1, y1;
    bool contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

} // namespace

// The small map and a variant of it in which some characters are others,
// one below the other in one page that chromium draws: the picture is no
// blank, and the two halves differ exactly in the corners whose characters
// differ, each of those corners on its own. A missing font, a glyph drawn
// as a box, a label in the wrong corner or none would fail.
TEST(ZmapdumpSvg, ChromiumDrawsTheCharacters)
{
    const std::string browser = testsupport::chromium();
    if (browser.empty())
        GTEST_SKIP() << "chromium is not installed, so the SVG is not drawn (Debian: apt-get install chromium)";
    // Changes, each in one corner of one key: key code, modifier set, new character.
    struct Change {
        uint16_t keycode;
        uint8_t set;
        uint16_t unicode;
    };
    const Change changes[] = {
        {KEY_Q, 1, 'X'},          // Q becomes X: Shift, upper left
        {KEY_Q, 3, 0x03a3},       // Ω becomes Σ: Shift+AltGr, upper right
        {KEY_E, 2, 0x00a3},       // € becomes £: AltGr, lower right
        {KEY_1, 0, '7'},          // 1 becomes 7: plain, lower left
        {KEY_APOSTROPHE, 0, '`'}, // the dead key's ' becomes `
    };
    std::vector<Mapping> variant = SmallMap;
    for (const Change &c : changes) {
        for (Mapping &m : variant) {
            if (m.keycode == c.keycode && m.modifiers == c.set)
                m.unicode = c.unicode;
        }
    }
    testsupport::TempDir dir;
    const std::string base_svg = zmapdump::keyboardSvg("small.zmap", SmallMap, 0, zmapdump::Geometry::Iso);
    dir.write("a.svg", base_svg);
    dir.write("b.svg", zmapdump::keyboardSvg("small.zmap", variant, 0, zmapdump::Geometry::Iso));
    Document d(base_svg);
    ASSERT_NE(d.doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(d.doc);
    const unsigned width = static_cast<unsigned>(std::stod(attribute(root, "width")));
    const unsigned height = static_cast<unsigned>(std::stod(attribute(root, "height")));
    // The browser draws in tiles of 256 pixels: the second picture starts
    // at the same place in its tiles as the first.
    const unsigned second = (height + 255) / 256 * 256;
    dir.write("page.html", "<!DOCTYPE html><html><body style=\"margin:0;background:#fff\">"
                           "<img src=\"a.svg\" style=\"position:absolute;left:0;top:0\">"
                           "<img src=\"b.svg\" style=\"position:absolute;left:0;top:"
                               + std::to_string(second) + "px\"></body></html>");
    const std::string png = dir.file("page.png");
    const testsupport::RunResult r = testsupport::runChromium(
        browser, dir.path(), "profile",
        {"--screenshot=" + png, "--window-size=" + std::to_string(width) + "," + std::to_string(second + height)},
        "file://" + dir.file("page.html"));
    ASSERT_EQ(r.status, 0) << r.err;
    testsupport::Image image;
    ASSERT_TRUE(testsupport::readPng(png, image)) << "no PNG from chromium: " << r.err;
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, second + height);

    // Not blank: white paper, grey keys without records, dark text, red of
    // the dead key.
    std::set<uint32_t> colours;
    bool red = false;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const unsigned char *p = image.at(x, y);
            colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            red = red || (p[0] > 150 && p[1] < 80 && p[2] < 80);
        }
    }
    EXPECT_GT(colours.size(), 20u);
    EXPECT_TRUE(red) << "the dead key's character is not drawn in red";

    // The corners that changed, from the keycaps in the document.
    std::map<int, KeyLabels> keys = keyLabels(d.doc);
    std::vector<Box> corners;
    for (const Change &c : changes) {
        const KeyLabels &k = keys[c.keycode];
        const bool right = c.set & ModAltGr, upper = c.set & ModShift;
        corners.push_back({right ? k.x + k.width / 2 : k.x, upper ? k.y : k.y + k.height / 2,
                           right ? k.x + k.width : k.x + k.width / 2,
                           upper ? k.y + k.height / 2 : k.y + k.height});
    }
    std::vector<std::size_t> differing(corners.size(), 0);
    std::size_t elsewhere = 0;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // The same picture drawn twice may differ by a shade or two at
            // an edge of the browser's tiles; a glyph differs by far more.
            const unsigned char *a = image.at(x, y), *b = image.at(x, y + second);
            int most = 0;
            for (int i = 0; i < 3; ++i)
                most = std::max(most, std::abs(int(a[i]) - int(b[i])));
            if (most <= 24)
                continue;
            bool inside = false;
            for (std::size_t i = 0; i < corners.size(); ++i) {
                if (corners[i].contains(x + 0.5, y + 0.5)) {
                    ++differing[i];
                    inside = true;
                }
            }
            elsewhere += !inside;
        }
    }
    for (std::size_t i = 0; i < corners.size(); ++i)
        EXPECT_GT(differing[i], 10u) << "key " << changes[i].keycode << " set " << int(changes[i].set)
                                     << ": the changed character is not seen";
    EXPECT_EQ(elsewhere, 0u) << "pixels changed outside the changed corners";
}
#endif

// README shows examples/example.svg: the picture the build makes of the
// bundled example (examples/make-picture.sh), not one drawn by hand.
TEST(ZmapdumpSvg, ReadmePictureIsCurrent)
{
    testsupport::TempDir dir;
    ASSERT_EQ(testsupport::runKeyconv({std::string(KEYCONV_SOURCE_DIR) + "/examples/layouts/example.kmap",
                                       "example.zmap"},
                                      dir.path())
                  .status,
              0);
    const testsupport::RunResult r
        = testsupport::runProgram(ZMAPDUMP_BINARY, {"--svg", "example.zmap"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string picture = std::string(KEYCONV_SOURCE_DIR) + "/examples/example.svg";
    if (testsupport::regenerateGolden()) {
        std::ofstream(picture, std::ios::binary) << r.out;
        return;
    }
    EXPECT_TRUE(testsupport::readFile(picture) == r.out)
        << picture << " is not what this build draws: run examples/make-picture.sh";
}
