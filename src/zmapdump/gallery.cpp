// SPDX-License-Identifier: MIT
#include "gallery.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "platform/file.h"
#include "platform/posix.h"
#include "platform/safeoutput.h"
#include "svg.h"

namespace zmapdump {

namespace {

// The most bytes an index may have: 577 layouts take about 40 KB.
constexpr std::size_t IndexSizeLimit = std::size_t(16) << 20;

// Splits on every tab and keeps empty fields, so a line with k tabs gives k + 1 views into
// `line`'s own storage: "a\t\tb" gives "a", "" and "b", and an empty line gives one empty field.
std::vector<std::string_view> splitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

// The page's look: a grid of cards as wide as a laptop screen allows, a
// header that stays in view with the filter box, and for print one layout
// after the other without the box.
constexpr const char *PageStyle =
    "body{font-family:'DejaVu Sans',Verdana,sans-serif;margin:0 1rem 1rem;color:#1a1a1a;"
    "background:#fff}\n"
    "header{position:sticky;top:0;background:#fff;padding:.6rem 0;border-bottom:1px solid #bbb;"
    "z-index:1}\n"
    "h1{font-size:1.3rem;margin:0 0 .4rem}\n"
    "#filter{font-size:1rem;padding:.3rem .5rem;width:min(32rem,70%)}\n"
    "#shown{margin-left:.8rem;color:#404040}\n"
    "main{display:grid;grid-template-columns:repeat(auto-fill,minmax(34rem,1fr));gap:1rem;"
    "margin-top:1rem}\n"
    "figure{margin:0;border:1px solid #ccc;border-radius:6px;padding:.5rem}\n"
    "figure img{width:100%;height:auto;display:block}\n"
    "figcaption{margin-top:.3rem;line-height:1.4}\n"
    ".name{font-weight:bold;font-family:'DejaVu Sans Mono',monospace}\n"
    ".missing{color:#a01010}\n"
    "[hidden]{display:none!important}\n"
    "@media print{header{position:static;border:0}#filter,#shown,label{display:none}"
    "main{display:block}figure{break-inside:avoid;margin-bottom:.8rem}a{color:inherit}}\n";

// The filter: each card is shown when its words hold what was typed, any
// case. A "#text" at the end of the address fills the box when the page
// opens, so that a narrowed list can be bookmarked. Printing loads every
// picture first.
constexpr const char *PageScript =
    "const box=document.getElementById('filter'),shown=document.getElementById('shown');\n"
    "const cards=[...document.querySelectorAll('figure')].map(c=>[c,c.dataset.words.toLowerCase()]);\n"
    "function narrow(){const q=box.value.trim().toLowerCase();let n=0;\n"
    "for(const [c,w] of cards){const hit=w.includes(q);c.hidden=!hit;n+=hit;}\n"
    "shown.textContent=n+' of '+cards.length+' shown';}\n"
    "box.addEventListener('input',narrow);\n"
    "if(location.hash.length>1){box.value=decodeURIComponent(location.hash.slice(1));"
    "box.dispatchEvent(new Event('input'));}else narrow();\n"
    "addEventListener('beforeprint',()=>{for(const i of document.images)i.loading='eager';});\n";

// "ch" with variant "fr" gives "ch(fr)"; an empty variant leaves the layout name alone.
std::string displayName(const GalleryEntry &e)
{
    return e.variant.empty() ? e.layout : e.layout + "(" + e.variant + ")";
}

// Appends to `text` until the reader returns no bytes, and succeeds only if the reader then
// reports no error. The size check comes before the append, so `text` never grows past `limit`.
// EFBIG is set so that the caller's strerror message names the cause.
bool readAll(int fd, std::size_t limit, std::string &text)
{
    keyconv::DescriptorReader reader(fd);
    char buffer[65536];
    for (;;) {
        const std::size_t n = reader.readBytes(buffer, sizeof buffer);
        if (n == 0)
            return reader.error() == 0;
        if (text.size() + n > limit) {
            errno = EFBIG;
            return false;
        }
        text.append(buffer, n);
    }
}

// Writes `entry` of the directory open on `directory`, replacing whatever
// stands under that name (a planted link too) only once it is complete.
bool writeSafely(int directory, const std::string &name, const std::string &entry, const std::string &bytes,
                 std::string &err)
{
    keyconv::SafeOutput output(name, directory, entry);
    if (!output.open()) {
        err += "zmapdump: cannot write '" + name + "'\n";
        return false;
    }
    // The flush runs inside the writer, so a failed flush counts as a failed write just as a short
    // write does. `close` is reached only after both succeed.
    if (!output.write([&](keyconv::OutputFile &f) { return f.writeBytes(bytes) && f.flush(); })) {
        err += output.failureNote() + "zmapdump: writing '" + name + "' failed\n";
        return false;
    }
    output.close();
    return true;
}

} // namespace

// The header is everything up to the first newline, or the whole text if there is none. Columns
// are found by name, so their order is free. Extra columns are allowed, and where a name repeats,
// the last column with it wins because the search does not stop early.
GalleryIndex parseGalleryIndex(std::string_view text)
{
    GalleryIndex index;
    const std::size_t end = text.find('\n');
    const std::vector<std::string_view> header = splitTabs(text.substr(0, end));
    // The columns are found by their names in the header line.
    const char *const wanted[] = {"layout", "variant", "description", "file", "status"};
    std::size_t column[5];
    for (std::size_t w = 0; w < 5; ++w) {
        column[w] = header.size();
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (header[i] == wanted[w])
                column[w] = i;
        }
        // `header.size()` serves as the "not found" mark, since no real column index can equal it.
        if (column[w] == header.size()) {
            index.error = std::string("line 1: no column '") + wanted[w]
                          + "': not the index that xkb2zmap --all writes";
            return index;
        }
    }
    std::size_t line = 1;
    // With no newline after the header, `at` starts at the end and the index has no entries. A
    // final newline also ends the loop, so it adds no empty row.
    for (std::size_t at = end == std::string_view::npos ? text.size() : end + 1; at < text.size();) {
        ++line;
        std::size_t stop = text.find('\n', at);
        if (stop == std::string_view::npos)
            stop = text.size();
        const std::string_view row = text.substr(at, stop - at);
        // After a last line without a newline, `at` becomes size + 1. That still ends the loop,
        // because the test is `at < text.size()`.
        at = stop + 1;
        const std::vector<std::string_view> fields = splitTabs(row);
        // Every row must have exactly as many fields as the header, which keeps every `column[w]`
        // in range for the push below. An empty line gives one field, so it fails this test
        // against a header of at least five columns.
        if (fields.size() != header.size()) {
            index.error = "line " + std::to_string(line) + ": " + std::to_string(fields.size())
                          + " fields where the header has " + std::to_string(header.size());
            return index;
        }
        index.entries.push_back({std::string(fields[column[0]]), std::string(fields[column[1]]),
                                 std::string(fields[column[2]]), std::string(fields[column[3]]),
                                 std::string(fields[column[4]])});
    }
    return index;
}

// Requires the ".zmap" suffix with at least one byte before it. Names that start with a dot, such
// as ".zmap" or "..x.zmap", are rejected, and so are names holding '/' or a NUL byte; the two-byte
// view makes the NUL part of the search set. For example, "a/b.zmap" gives "".
std::string pictureName(std::string_view zmap_file)
{
    constexpr std::string_view Suffix = ".zmap";
    if (zmap_file.size() <= Suffix.size() || zmap_file.substr(zmap_file.size() - Suffix.size()) != Suffix
        || zmap_file.front() == '.' || zmap_file.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return {};
    return std::string(zmap_file.substr(0, zmap_file.size() - Suffix.size())) + ".svg";
}

// Each byte is judged on its own, so a multi-byte UTF-8 character becomes several escapes. For
// example, "ch(fr).svg" gives "ch%28fr%29.svg", and a space gives "%20".
std::string urlPath(std::string_view name)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-'
            || b == '.' || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += Hex[b >> 4];
            out += Hex[b & 0xf];
        }
    }
    return out;
}

// `pictures` and `problems` are indexed by the entry's position, so both must be at least as long
// as `entries`. Every image gets the ISO picture size as its width and height, which reserves its
// space before the lazy load fills it.
std::string galleryPage(std::string_view title, const std::vector<GalleryEntry> &entries,
                        const std::vector<std::string> &pictures,
                        const std::vector<std::string> &problems)
{
    const PictureSize size = pictureSize(Geometry::Iso);
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>"
                       + xmlText(title) + "</title>\n<style>\n" + PageStyle + "</style>\n</head>\n<body>\n";
    page += "<header>\n<h1>" + xmlText(title) + " (" + std::to_string(entries.size())
            + ")</h1>\n<label for=\"filter\">Filter:</label> <input id=\"filter\" "
              "type=\"search\" placeholder=\"layout, variant or description\" autofocus>"
              "<span id=\"shown\"></span>\n</header>\n<main>\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const GalleryEntry &e = entries[i];
        const std::string name = displayName(e);
        // The script's filter searches these words, so a card can be found by name, description or
        // zmap file name.
        page += "<figure data-words=\"" + xmlText(name + " " + e.description + " " + e.file) + "\">\n";
        if (!pictures[i].empty())
            page += "<img src=\"" + urlPath(pictures[i]) + "\" loading=\"lazy\" width=\""
                    + std::to_string(size.width) + "\" height=\"" + std::to_string(size.height)
                    + "\" alt=\"" + xmlText("The keyboard of " + name) + "\">\n";
        page += "<figcaption><span class=\"name\">" + xmlText(name) + "</span> " + xmlText(e.description);
        // A card with a picture links to its zmap after a separator. A card without one shows
        // instead the reason `writeGallery` recorded for it.
        if (!pictures[i].empty())
            page += " \xc2\xb7 <a href=\"" + urlPath(e.file) + "\">" + xmlText(e.file) + "</a>";
        else
            page += " <span class=\"missing\">" + xmlText(problems[i]) + "</span>";
        page += "</figcaption>\n</figure>\n";
    }
    page += "</main>\n<script>\n";
    page += PageScript;
    page += "</script>\n</body>\n</html>\n";
    return page;
}

// The index is read and parsed before anything is written. The folder is then held open and the
// page output opened, and only after that are the pictures drawn. A folder that cannot take the
// page therefore gets no pictures either.
int writeGallery(const std::string &directory, std::string &out, std::string &err)
{
    const std::string index_name = keyconv::path::join(directory, "index.tsv");
    const keyconv::FileDescriptor fd = keyconv::openForReading(index_name, keyconv::OpenKind::RegularOrFifo);
    std::string text;
    // `errno` comes from the failed open, the failed read, or the EFBIG that `readAll` sets when
    // the index passes `IndexSizeLimit`.
    if (!fd.valid() || !readAll(fd.get(), IndexSizeLimit, text)) {
        err += "zmapdump: cannot read '" + index_name + "': " + std::strerror(errno) + "\n";
        return StatusUnreadable;
    }
    const GalleryIndex index = parseGalleryIndex(text);
    if (!index.error.empty()) {
        err += "zmapdump: " + index_name + ": " + index.error + "\n";
        return StatusInvalid;
    }
    // The page and the pictures are entries of the folder held open, whatever
    // its name comes to mean meanwhile. The page is opened first: a folder it
    // cannot be written to gets no pictures either.
    const keyconv::FileDescriptor folder(keyconv::posix::openFile(directory, O_RDONLY | O_DIRECTORY));
    const std::string page_name = keyconv::path::join(directory, "index.html");
    keyconv::SafeOutput page(page_name, folder.get(), "index.html");
    if (!folder.valid() || !page.open()) {
        err += "zmapdump: cannot write '" + page_name + "'\n";
        return StatusWriteFailed;
    }
    // Every skipped entry sets `status` to its own kind of failure, except a load failure, which
    // only raises it by numeric value. A later skip can therefore replace an earlier status.
    int status = StatusOk;
    std::vector<std::string> pictures(index.entries.size()), problems(index.entries.size());
    std::size_t drawn = 0;
    // Each row of a parsed index is exactly one line after the header, so entry i stands on line i
    // + 2 of index.tsv.
    for (std::size_t i = 0; i < index.entries.size(); ++i) {
        const GalleryEntry &e = index.entries[i];
        // Only entries whose conversion status is exactly "0" are drawn. Every other status is
        // shown on its card and causes no error message here.
        if (e.status != "0") {
            problems[i] = "not converted (status " + e.status + ")";
            continue;
        }
        const std::string picture = pictureName(e.file);
        if (picture.empty()) {
            problems[i] = "no zmap file in the folder";
            err += "zmapdump: " + index_name + ", line " + std::to_string(i + 2) + ": '" + e.file
                   + "' is no zmap file in the folder; left out\n";
            status = StatusInvalid;
            continue;
        }
        const std::string zmap_name = keyconv::path::join(directory, e.file);
        ZKeyboardMap::Zmap zmap;
        // `loadZmapFile` adds its own messages to `err`, so the card only records that the zmap
        // could not be read.
        if (const int loaded = loadZmapFile(zmap_name, zmap, err); loaded != StatusOk) {
            problems[i] = "cannot be read";
            status = std::max(status, loaded);
            continue;
        }
        std::string title = displayName(e);
        if (!e.description.empty())
            title += ": " + e.description;
        // The title reads "layout(variant): description", or just the display name when the
        // description is empty.
        const std::string svg = keyboardSvg(e.file, zmap.keymap, uint32_t(zmap.keycompose.size()),
                                            Geometry::Iso, title);
        // The picture is created inside the held folder under its bare name. The joined path is
        // used only in messages.
        if (!writeSafely(folder.get(), keyconv::path::join(directory, picture), picture, svg, err)) {
            problems[i] = "no picture";
            status = StatusWriteFailed;
            continue;
        }
        pictures[i] = picture;
        ++drawn;
    }
    // The page is written even when some entries failed, so those cards carry their reasons. The
    // returned status still reports the failures.
    const std::string html = galleryPage("Keyboard layouts", index.entries, pictures, problems);
    if (!page.write([&](keyconv::OutputFile &f) { return f.writeBytes(html) && f.flush(); })) {
        err += page.failureNote() + "zmapdump: writing '" + page_name + "' failed\n";
        return StatusWriteFailed;
    }
    page.close();
    // `drawn` counts only the entries whose picture was written, out of every row of the index.
    out += "Wrote '" + page_name + "': " + std::to_string(drawn) + " of "
           + std::to_string(index.entries.size()) + " layouts drawn.\n";
    return status;
}

} // namespace zmapdump
