// SPDX-License-Identifier: MIT
#pragma once
// --gallery DIR: one page that shows every layout of a folder that
// `xkb2zmap --all DIR` (or --batch) wrote, from its index.tsv: each layout's
// picture (a file of its own beside the zmap, loaded as it scrolls into
// view), its name, variant and description, a link to the zmap, and a box
// that narrows the list as one types. The page needs no server and fetches
// nothing from outside the folder; the pictures hold no script.

#include <string>
#include <string_view>
#include <vector>

#include "zmapdump.h"

namespace zmapdump {

// A row of index.tsv: the columns that the page shows.
struct GalleryEntry {
    std::string layout;
    std::string variant;
    std::string description;
    std::string file;   // the zmap in the folder
    std::string status; // of its conversion, "0" when it was written
};

// The rows of an index.tsv, or what is wrong with it ("line N: ...").
struct GalleryIndex {
    std::vector<GalleryEntry> entries;
    std::string error;
};
GalleryIndex parseGalleryIndex(std::string_view text);

// The picture's file name for a zmap of the index ("ch-fr.zmap" ->
// "ch-fr.svg"); empty where the index names no zmap file in the folder
// itself (a path, a hidden name, another suffix).
std::string pictureName(std::string_view zmap_file);

// A file name as a relative URL: every byte other than ASCII letters,
// digits and "-._~" percent-encoded.
std::string urlPath(std::string_view name);

// The page. `pictures[i]` is the picture of entries[i], empty where there is
// none; `problems[i]` says why.
std::string galleryPage(std::string_view title, const std::vector<GalleryEntry> &entries,
                        const std::vector<std::string> &pictures,
                        const std::vector<std::string> &problems);

// Writes DIR/index.html and the pictures; the exit status, messages in
// `err`, a closing line in `out`.
int writeGallery(const std::string &directory, std::string &out, std::string &err);

} // namespace zmapdump
