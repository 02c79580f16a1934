// SPDX-License-Identifier: MIT
// What a file that is no zmap seems to be, so that the message can point to
// the program that reads it.
#include "zmapdump.h"

#include "platform/gunzip.h"

namespace zmapdump {

namespace {

// Bytes that plain text holds: printable ASCII, the usual white space, and
// anything from 0x80 up (keymaps are written in UTF-8 or an 8-bit set).
bool isTextByte(unsigned char c)
{
    return (c >= 0x20 && c != 0x7f) || c == '\t' || c == '\n' || c == '\r' || c == '\f'
           || c == '\v';
}

} // namespace

std::string shellWord(std::string_view name)
{
    // A name that starts with a dash would be read as an option.
    std::string word = name.starts_with('-') ? "'./" : "'";
    for (const char c : name) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

std::string foreignHint(std::string_view leading_bytes, std::string_view name)
{
    // The file as a shell command names it; "-" is standard input.
    const std::string file = name == "-" ? "/dev/stdin" : shellWord(name);
    if (keyconv::hasGzipMagic(leading_bytes))
        return "it is gzip-compressed data, such as an installed keymap source, which keyconv "
               "reads as it is: keyconv "
               + file + " out.zmap (a compressed zmap: zcat " + file + " | zmapdump -)";
    if (leading_bytes.empty())
        return "";
    for (const char c : leading_bytes)
        if (!isTextByte(static_cast<unsigned char>(c)))
            return "";
    return "it is text, such as a keymap source, which keyconv converts: keyconv " + file
           + " out.zmap";
}

} // namespace zmapdump
