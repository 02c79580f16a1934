// SPDX-License-Identifier: MIT
// --svg: a keyboard drawn as SVG, each key labelled like a printed keycap
// from what the map gives it. Only text, rectangles and paths: no script, no
// font or image of its own, so that the file shows the same everywhere.
#include "svg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <linux/input-event-codes.h>

#include "keynames.h"
#include "model/format.h"
#include "zmapdump.h"

namespace zmapdump {

using namespace ZKeyboardMap;
namespace format = keyconv::format;

namespace {

// Sizes in pixels: a key width, the margin around everything, the title
// above the keys and the legend below them.
constexpr double Unit = 52;
constexpr double Margin = 12;
constexpr double TitleHeight = 56;
constexpr double LegendHeight = 44;
constexpr double KeyGap = 3;     // between neighbouring keycaps
constexpr double Inset = 6;      // from a keycap's edge to its labels
constexpr double CharSize = 15;  // corner characters
constexpr double NameSize = 10;  // names of keys without characters
constexpr double SmallSize = 8;  // U+XXXX of characters without a glyph
constexpr double KeyboardWidth = 22.5;
constexpr double KeyboardHeight = 6.5;

// The four corners of a keycap, in the modifier sets 0 to 3.
enum Corner : std::size_t { Plain = 0, Shift = 1, AltGr = 2, ShiftAltGr = 3, Corners = 4 };

// Keys that have the same place on both keyboards: all but Enter, the key
// beside it, the left Shift and the key right of it.
std::vector<KeyPlace> commonKeys()
{
    std::vector<KeyPlace> keys;
    const auto row = [&keys](double x, double y, std::initializer_list<uint16_t> codes,
                             double width = 1) {
        for (const uint16_t code : codes) {
            keys.push_back({code, x, y, width, 1, x});
            x += width;
        }
    };
    row(0, 0, {KEY_ESC});
    row(2, 0, {KEY_F1, KEY_F2, KEY_F3, KEY_F4});
    row(6.5, 0, {KEY_F5, KEY_F6, KEY_F7, KEY_F8});
    row(11, 0, {KEY_F9, KEY_F10, KEY_F11, KEY_F12});
    row(15.25, 0, {KEY_SYSRQ, KEY_SCROLLLOCK, KEY_PAUSE});

    row(0, 1.5, {KEY_GRAVE, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_0,
                 KEY_MINUS, KEY_EQUAL});
    row(13, 1.5, {KEY_BACKSPACE}, 2);
    row(0, 2.5, {KEY_TAB}, 1.5);
    row(1.5, 2.5, {KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P,
                   KEY_LEFTBRACE, KEY_RIGHTBRACE});
    row(0, 3.5, {KEY_CAPSLOCK}, 1.75);
    row(1.75, 3.5, {KEY_A, KEY_S, KEY_D, KEY_F, KEY_G, KEY_H, KEY_J, KEY_K, KEY_L, KEY_SEMICOLON,
                    KEY_APOSTROPHE});
    row(2.25, 4.5, {KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M, KEY_COMMA, KEY_DOT, KEY_SLASH});
    row(12.25, 4.5, {KEY_RIGHTSHIFT}, 2.75);
    row(0, 5.5, {KEY_LEFTCTRL, KEY_LEFTMETA, KEY_LEFTALT}, 1.25);
    row(3.75, 5.5, {KEY_SPACE}, 6.25);
    row(10, 5.5, {KEY_RIGHTALT, KEY_RIGHTMETA, KEY_COMPOSE, KEY_RIGHTCTRL}, 1.25);

    row(15.25, 1.5, {KEY_INSERT, KEY_HOME, KEY_PAGEUP});
    row(15.25, 2.5, {KEY_DELETE, KEY_END, KEY_PAGEDOWN});
    row(16.25, 4.5, {KEY_UP});
    row(15.25, 5.5, {KEY_LEFT, KEY_DOWN, KEY_RIGHT});

    row(18.5, 1.5, {KEY_NUMLOCK, KEY_KPSLASH, KEY_KPASTERISK, KEY_KPMINUS});
    row(18.5, 2.5, {KEY_KP7, KEY_KP8, KEY_KP9});
    keys.push_back({KEY_KPPLUS, 21.5, 2.5, 1, 2, 21.5});
    row(18.5, 3.5, {KEY_KP4, KEY_KP5, KEY_KP6});
    row(18.5, 4.5, {KEY_KP1, KEY_KP2, KEY_KP3});
    keys.push_back({KEY_KPENTER, 21.5, 4.5, 1, 2, 21.5});
    keys.push_back({KEY_KP0, 18.5, 5.5, 2, 1, 18.5});
    keys.push_back({KEY_KPDOT, 20.5, 5.5, 1, 1, 20.5});
    return keys;
}

std::string number(double value)
{
    // Whole pixels, halves and quarters are all the drawing needs.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr;
    std::string_view shown(text, static_cast<std::size_t>(end - text));
    while (shown.back() == '0')
        shown.remove_suffix(1);
    if (shown.back() == '.')
        shown.remove_suffix(1);
    return std::string(shown);
}

// Decodes one UTF-8 sequence at `at`; the code point, or -1 for bytes that
// are none (overlong, surrogate, beyond U+10FFFF, cut short).
long decodeUtf8(std::string_view bytes, std::size_t &at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    long value = 0, least = 0;
    if (lead < 0x80)
        return bytes[at++] == 0 ? -1 : lead;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, value = lead & 0x1f, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, value = lead & 0x0f, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        ++at;
        return -1;
    }
    if (at + length > bytes.size()) {
        ++at;
        return -1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) {
            ++at;
            return -1;
        }
        value = (value << 6) | (byte(at + i) & 0x3f);
    }
    if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
        ++at;
        return -1;
    }
    at += length;
    return value;
}

// Characters that XML allows in a document.
bool isXmlCharacter(long c)
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff)
           || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
}

// DEL, C1 and the characters that reorder or hide the text around them
// (bidi embeddings, overrides, isolates and marks, zero-width characters):
// a text shows them as U+XXXX, as a key label shows a character without a
// glyph, so that a file name cannot make a title read otherwise.
bool isHiddenFormat(long c)
{
    return (c >= 0x7f && c <= 0x9f) || c == 0x061c || (c >= 0x200b && c <= 0x200f)
           || (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || c == 0xfeff
           || (c >= 0xfff9 && c <= 0xfffb) || (c >= 0xe0000 && c <= 0xe007f);
}

// A label, the class that styles it and its size.
struct Label {
    std::string text; // UTF-8, not yet escaped
    const char *style;
    double size;
};

// The console's names for keys without characters where keycaps say
// otherwise: the console calls Home Find, End Select, and so on.
std::string_view keycapWord(std::string_view console_name)
{
    // clang-format off
    static constexpr std::pair<std::string_view, std::string_view> Words[] = {
        {"Find", "Home"},        {"Select", "End"},         {"Prior", "Page Up"},
        {"Next", "Page Down"},   {"Remove", "Delete"},      {"Return", "Enter"},
        {"KP_Enter", "Enter"},   {"BackSpace", "Backspace"}, {"Print", "Print Screen"},
    };
    // clang-format on
    for (const auto &[console, keycap] : Words) {
        if (console == console_name)
            return keycap;
    }
    return console_name;
}

// What the keycap of a key without records says: its name on a PC keyboard,
// or the kernel's name of its key code.
std::string absentKeyName(uint16_t keycode)
{
    // clang-format off
    static constexpr std::pair<uint16_t, std::string_view> Names[] = {
        {KEY_ESC, "Escape"},         {KEY_SYSRQ, "Print Screen"}, {KEY_SCROLLLOCK, "Scroll Lock"},
        {KEY_PAUSE, "Pause"},        {KEY_BACKSPACE, "Backspace"}, {KEY_TAB, "Tab"},
        {KEY_CAPSLOCK, "Caps Lock"}, {KEY_ENTER, "Enter"},        {KEY_KPENTER, "Enter"},
        {KEY_LEFTSHIFT, "Shift"},    {KEY_RIGHTSHIFT, "Shift"},   {KEY_LEFTCTRL, "Control"},
        {KEY_RIGHTCTRL, "Control"},  {KEY_LEFTMETA, "Super"},     {KEY_RIGHTMETA, "Super"},
        {KEY_LEFTALT, "Alt"},        {KEY_RIGHTALT, "AltGr"},     {KEY_COMPOSE, "Menu"},
        {KEY_INSERT, "Insert"},      {KEY_HOME, "Home"},          {KEY_PAGEUP, "Page Up"},
        {KEY_DELETE, "Delete"},      {KEY_END, "End"},            {KEY_PAGEDOWN, "Page Down"},
        {KEY_UP, "Up"},              {KEY_DOWN, "Down"},          {KEY_LEFT, "Left"},
        {KEY_RIGHT, "Right"},        {KEY_NUMLOCK, "Num Lock"},   {KEY_SPACE, "Space"},
    };
    // clang-format on
    for (const auto &[code, name] : Names) {
        if (code == keycode)
            return std::string(name);
    }
    std::string name(linuxKeyName(keycode));
    if (name.rfind("KP", 0) == 0 && name.size() > 2)
        name = name.substr(2);
    static constexpr std::pair<std::string_view, std::string_view> Signs[] = {
        {"SLASH", "/"}, {"ASTERISK", "*"}, {"MINUS", "-"}, {"PLUS", "+"}, {"DOT", "."}};
    for (const auto &[word, sign] : Signs) {
        if (name == word)
            return std::string(sign);
    }
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// What a record shows: its character, or for a key without one its name,
// in the size for the middle of a keycap or, with `corner`, for a corner.
Label keyLabel(const Mapping &m, uint32_t compose_key, bool corner = true)
{
    const bool dead = m.flags & IsDead;
    if (m.unicode != format::NoCharacter) {
        const char *style = dead ? "dead" : "char";
        // A combining accent on a dotted circle, as character tables show it.
        if (m.unicode >= 0x0300 && m.unicode <= 0x036f)
            return {encodeUtf8(0x25cc) + encodeUtf8(m.unicode), style, CharSize};
        if (isVisibleCharacter(m.unicode))
            return {encodeUtf8(m.unicode), style, CharSize};
        if (m.unicode == 0x0020)
            return {encodeUtf8(0x2423), style, CharSize}; // OPEN BOX, a visible space
        return {formatText("U+%04X", unsigned(m.unicode)), style, SmallSize};
    }
    const uint32_t key = m.zvcode & ~format::ZvAddedBits;
    const char *style = (m.zvcode & ~format::ZvModifierMask) == compose_key ? "compose" : "name";
    std::string name;
    if (m.flags & IsSystem) {
        const std::string flags = flagsText(m.flags, m.special); // "system console 3"
        name = flags.substr(flags.find("system ") + 7);
    } else {
        name = symbolNamesOf(m.zvcode & ~format::ZvModifierMask);
        if (name.empty())
            name = symbolNamesOf(key);
        name = name.substr(0, name.find('/'));
        name = std::string(keycapWord(name));
        if (name.empty())
            name = formatText("0x%08x", unsigned(key));
    }
    std::replace(name.begin(), name.end(), '_', ' ');
    return {name, style, corner ? SmallSize : NameSize};
}

// The width a label takes, roughly: the drawing squeezes what would not fit.
double estimatedWidth(const Label &label)
{
    std::size_t characters = 0;
    for (const char c : label.text)
        characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return static_cast<double>(characters) * label.size * 0.62;
}

void appendText(std::string &out, const Label &label, double x, double y, const char *anchor,
                double room)
{
    out += "<text class=\"" + std::string(label.style) + (label.size == SmallSize ? " small" : "")
           + "\" x=\"" + number(x) + "\" y=\""
           + number(y) + "\"";
    if (std::string_view(anchor) != "start")
        out += " text-anchor=\"" + std::string(anchor) + "\"";
    if (estimatedWidth(label) > room)
        out += " textLength=\"" + number(room) + "\" lengthAdjust=\"spacingAndGlyphs\"";
    out.append(">").append(xmlText(label.text)).append("</text>\n");
}

// A text element of the class `style`, its text escaped.
std::string text(const char *style, double x, double y, std::string_view content)
{
    return "<text class=\"" + std::string(style) + "\" x=\"" + number(x) + "\" y=\"" + number(y)
           + "\">" + xmlText(content) + "</text>\n";
}

std::string rect(const char *style, double x, double y, double width, double height, double rx)
{
    return "<rect class=\"" + std::string(style) + "\" x=\"" + number(x) + "\" y=\"" + number(y)
           + "\" width=\"" + number(width) + "\" height=\"" + number(height) + "\" rx=\""
           + number(rx) + "\"/>\n";
}

// The outline of the ISO Enter key: the upper part as wide as the key place,
// the lower part from `lower_x` to the same right edge, one row down.
std::string isoEnterPath(double x, double y, double width, double lower_x)
{
    const double left = x + KeyGap / 2, right = x + width - KeyGap / 2;
    const double top = y + KeyGap / 2, middle = y + Unit + KeyGap / 2;
    const double bottom = y + 2 * Unit - KeyGap / 2, inner = lower_x + KeyGap / 2;
    std::string path = "M";
    path.append(number(left)).append(",").append(number(top));
    path.append(" H").append(number(right)).append(" V").append(number(bottom));
    path.append(" H").append(number(inner)).append(" V").append(number(middle));
    path.append(" H").append(number(left)).append(" Z");
    return path;
}

constexpr const char *Style =
    "<style>\n"
    "text{font-family:'DejaVu Sans',Verdana,sans-serif;fill:#1a1a1a}\n"
    ".key{fill:#fafafa;stroke:#707070;stroke-width:1}\n"
    ".empty{fill:#b4b4b4;stroke:#8c8c8c;stroke-width:1}\n"
    ".composekey{fill:#dbe6ff;stroke:#3a5fb0;stroke-width:1.5}\n"
    ".char{font-size:15px}\n"
    ".dead{font-size:15px;font-weight:bold;fill:#c0141e}\n"
    ".name{font-size:10px}\n"
    ".absent{font-size:10px;fill:#4a4a4a}\n"
    ".compose{font-size:10px;font-weight:bold;fill:#1d3f8c}\n"
    ".small{font-size:8px}\n"
    ".title{font-size:16px;font-weight:bold}\n"
    ".subtitle{font-size:12px;fill:#404040}\n"
    ".legend{font-size:11px;fill:#404040}\n"
    "</style>\n";

} // namespace

std::optional<Geometry> parseGeometry(std::string_view name)
{
    if (name == "iso")
        return Geometry::Iso;
    if (name == "ansi")
        return Geometry::Ansi;
    return std::nullopt;
}

std::vector<KeyPlace> keyboardKeys(Geometry geometry)
{
    std::vector<KeyPlace> keys = commonKeys();
    if (geometry == Geometry::Iso) {
        keys.push_back({KEY_ENTER, 13.5, 2.5, 1.5, 2, 13.75});
        keys.push_back({KEY_BACKSLASH, 12.75, 3.5, 1, 1, 12.75});
        keys.push_back({KEY_LEFTSHIFT, 0, 4.5, 1.25, 1, 0});
        keys.push_back({KEY_102ND, 1.25, 4.5, 1, 1, 1.25});
    } else {
        keys.push_back({KEY_BACKSLASH, 13.5, 2.5, 1.5, 1, 13.5});
        keys.push_back({KEY_ENTER, 12.75, 3.5, 2.25, 1, 12.75});
        keys.push_back({KEY_LEFTSHIFT, 0, 4.5, 2.25, 1, 0});
    }
    return keys;
}

PictureSize pictureSize(Geometry)
{
    return {unsigned(KeyboardWidth * Unit + 2 * Margin),
            unsigned(TitleHeight + KeyboardHeight * Unit + LegendHeight + 2 * Margin)};
}

std::string xmlText(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t start = at;
        const long c = decodeUtf8(bytes, at);
        if (c < 0 || !isXmlCharacter(c) || c < 0x20) {
            for (std::size_t i = start; i < at; ++i)
                out += formatText("\\x%02x", unsigned(static_cast<unsigned char>(bytes[i])));
            continue;
        }
        if (isHiddenFormat(c)) {
            out += formatText("U+%04lX", c);
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out.append(bytes.substr(start, at - start));
        }
    }
    return out;
}

std::string keyboardSvg(std::string_view file_name, const std::vector<Mapping> &keymap,
                        uint32_t compose_count, Geometry geometry, std::string_view layout_title)
{
    // The records of the four corners of each key code, the last one given
    // winning as in the loader, and which key codes have any record.
    std::vector<std::array<const Mapping *, Corners>> corners(format::MaxKeycode + 1);
    std::vector<bool> present(format::MaxKeycode + 1, false);
    std::size_t elsewhere = 0; // key codes with records that are not drawn
    for (const Mapping &m : keymap) {
        if (m.keycode > format::MaxKeycode)
            continue;
        present[m.keycode] = true;
        if (m.modifiers < Corners)
            corners[m.keycode][m.modifiers] = &m;
    }
    const std::vector<KeyPlace> keys = keyboardKeys(geometry);
    std::vector<bool> drawn(format::MaxKeycode + 1, false);
    std::size_t with_records = 0;
    for (const KeyPlace &k : keys) {
        drawn[k.keycode] = true;
        with_records += present[k.keycode];
    }
    for (std::size_t code = 0; code < present.size(); ++code)
        elsewhere += present[code] && !drawn[code];
    const uint32_t compose_key = composeKeyCode();

    const double width = pictureSize(geometry).width;
    const double height = pictureSize(geometry).height;
    const double top = Margin + TitleHeight;
    const std::string counts = "zmap '" + std::string(file_name) + "': "
                               + std::to_string(keymap.size()) + " mapping records, "
                               + std::to_string(compose_count) + " compose rules";
    const char *board = geometry == Geometry::Iso ? "ISO keyboard, 105 keys" : "ANSI keyboard, 104 keys";
    std::string subtitle = std::string(board) + ": " + std::to_string(with_records)
                           + " with records, " + std::to_string(keys.size() - with_records)
                           + " without";
    if (elsewhere > 0)
        subtitle += "; " + std::to_string(elsewhere) + " more key codes of the map are not on it";
    // A layout's own name goes first where it is known; the file and its
    // counts then lead the line below.
    const std::string title = layout_title.empty() ? counts : std::string(layout_title);
    if (!layout_title.empty())
        subtitle = counts + "; " + subtitle;

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
                      + number(width) + "\" height=\"" + number(height) + "\" viewBox=\"0 0 "
                      + number(width) + " " + number(height) + "\">\n";
    out += "<title>" + xmlText(title) + "</title>\n";
    out += Style;
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    out += text("title", Margin, Margin + 20, title);
    out += text("subtitle", Margin, Margin + 42, subtitle);

    for (const KeyPlace &k : keys) {
        const double x = Margin + k.x * Unit, y = top + k.y * Unit;
        const double w = k.width * Unit, h = k.height * Unit;
        const auto &c = corners[k.keycode];
        const Mapping *named = nullptr; // the record that names a key without characters
        bool characters = false;
        for (const Mapping *m : c) {
            if (m && m->unicode != format::NoCharacter)
                characters = true;
            if (m && !named)
                named = m;
        }
        const bool compose = !characters && named
                             && (named->zvcode & ~format::ZvModifierMask) == compose_key;
        const char *cap = !present[k.keycode] ? "empty" : compose ? "composekey" : "key";
        // A key without records is named all the same, in grey.
        const std::string absent = present[k.keycode] ? std::string() : absentKeyName(k.keycode);
        out += "<g id=\"key" + std::to_string(k.keycode) + "\">\n";
        if (k.lower_x != k.x)
            out += "<path class=\"" + std::string(cap) + "\" d=\""
                   + isoEnterPath(x, y, w, Margin + k.lower_x * Unit) + "\"/>\n";
        else
            out += rect(cap, x + KeyGap / 2, y + KeyGap / 2, w - KeyGap, h - KeyGap, 4);
        // The labels of a key of two rows sit in its full upper row.
        const double label_h = k.lower_x != k.x ? Unit : h;
        const double room = w - 2 * Inset;
        if (!absent.empty()) {
            appendText(out, {absent, "absent", NameSize}, x + w / 2, y + label_h / 2 + 4, "middle",
                       room);
        } else if (!characters && named) {
            appendText(out, keyLabel(*named, compose_key, false), x + w / 2, y + label_h / 2 + 4,
                       "middle", room);
        } else if (characters) {
            const double left = x + Inset, right = x + w - Inset;
            const double upper = y + Inset + 13, lower = y + label_h - Inset - 3;
            const double half = room / 2 - 1;
            std::array<std::optional<Label>, Corners> labels;
            for (std::size_t corner = Plain; corner < Corners; ++corner) {
                if (c[corner])
                    labels[corner] = keyLabel(*c[corner], compose_key);
            }
            // A corner that repeats what a key already shows stays empty, as
            // on a printed keycap: AltGr where a layout has no third level,
            // Shift on a key that Shift does not change.
            const auto same = [&](std::size_t a, std::size_t b) {
                return labels[a] && labels[b] && labels[a]->text == labels[b]->text;
            };
            if (same(ShiftAltGr, Shift) || same(ShiftAltGr, AltGr)
                || (!labels[Shift] && same(ShiftAltGr, Plain)))
                labels[ShiftAltGr].reset();
            if (same(AltGr, Plain))
                labels[AltGr].reset();
            if (same(Shift, Plain)) {
                labels[Shift].reset();
                if (same(ShiftAltGr, Plain))
                    labels[ShiftAltGr].reset();
            }
            if (labels[Plain])
                appendText(out, *labels[Plain], left, lower, "start", half);
            if (labels[Shift])
                appendText(out, *labels[Shift], left, upper, "start", half);
            if (labels[AltGr])
                appendText(out, *labels[AltGr], right, lower, "end", half);
            if (labels[ShiftAltGr])
                appendText(out, *labels[ShiftAltGr], right, upper, "end", half);
        }
        out += "</g>\n";
    }

    // The legend: where each modifier set stands on a keycap, and the marks.
    const double ly = top + KeyboardHeight * Unit + 14;
    out += "<g id=\"legend\">\n";
    out += rect("key", Margin, ly, 28, 28, 3);
    out += text("legend", Margin + 36, ly + 11, "upper left: Shift, upper right: Shift+AltGr");
    out += text("legend", Margin + 36, ly + 25, "lower left: plain, lower right: AltGr");
    out += text("dead", Margin + 330, ly + 20, "^");
    out += text("legend", Margin + 345, ly + 19, "dead key");
    out += rect("composekey", Margin + 420, ly + 6, 18, 18, 3);
    out += text("legend", Margin + 444, ly + 19, "Compose key");
    out += rect("empty", Margin + 540, ly + 6, 18, 18, 3);
    out += text("legend", Margin + 564, ly + 19, "no record in the map");
    out += "</g>\n</svg>\n";
    return out;
}

} // namespace zmapdump
