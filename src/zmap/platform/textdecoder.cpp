// SPDX-License-Identifier: MIT
#include "platform/textdecoder.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <utility>

namespace keyconv {

namespace {
iconv_t toIconv(void *h) { return static_cast<iconv_t>(h); }
const iconv_t InvalidIconv = reinterpret_cast<iconv_t>(-1);
// Far longer than any name iconv knows ("ISO-10646/UCS4/", "IBM-1047//TRANSLIT").
constexpr std::size_t MaxCharsetName = 256;
} // namespace

TextDecoder::~TextDecoder() { closeAll(); }

TextDecoder::TextDecoder(TextDecoder &&other) noexcept
    : m_opened(std::move(other.m_opened)), m_handle(std::exchange(other.m_handle, nullptr)),
      m_pending(std::move(other.m_pending))
{
    other.m_opened.clear();
}

TextDecoder &TextDecoder::operator=(TextDecoder &&other) noexcept
{
    if (this != &other) {
        closeAll();
        m_opened = std::move(other.m_opened);
        other.m_opened.clear();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_pending = std::move(other.m_pending);
    }
    return *this;
}

void TextDecoder::closeAll()
{
    for (const Opened &set : m_opened)
        iconv_close(toIconv(set.handle));
    m_opened.clear();
    m_handle = nullptr;
    m_pending.clear();
}

bool TextDecoder::setCharset(std::string_view name)
{
    m_handle = nullptr;
    m_pending.clear();
    const auto known = std::find_if(m_opened.begin(), m_opened.end(),
                                    [&](const Opened &set) { return set.name == name; });
    if (known != m_opened.end()) {
        // Back to the initial shift state, as a fresh descriptor starts.
        iconv(toIconv(known->handle), nullptr, nullptr, nullptr, nullptr);
        m_handle = known->handle;
        return true;
    }
    // iconv takes C strings: a name with a NUL byte in it names nothing. Nor
    // does a name longer than any character set's name with its options; the
    // C library's look-up would copy it several times.
    if (name.find('\0') != std::string_view::npos || name.size() > MaxCharsetName)
        return false;
    std::string cname(name);
    iconv_t h = iconv_open("UTF-16LE", cname.c_str());
    if (h == InvalidIconv)
        return false;
    if (m_opened.size() == MaxOpened) {
        iconv_close(toIconv(m_opened.front().handle));
        m_opened.erase(m_opened.begin());
    }
    try {
        m_opened.push_back({std::move(cname), h});
    } catch (...) {
        iconv_close(h);
        throw;
    }
    m_handle = h;
    return true;
}

std::u16string TextDecoder::decode(std::string_view bytes)
{
    std::u16string out;
    if (!m_handle) {
        out.reserve(bytes.size());
        for (unsigned char c : bytes)
            out.push_back(static_cast<char16_t>(c));
        return out;
    }
    m_pending.append(bytes);
    std::string produced;
    std::size_t consumed = 0;
    char buf[256];
    while (consumed < m_pending.size()) {
        char *in = m_pending.data() + consumed;
        std::size_t inleft = m_pending.size() - consumed;
        char *outp = buf;
        std::size_t outleft = sizeof buf;
        const std::size_t r = iconv(toIconv(m_handle), &in, &inleft, &outp, &outleft);
        produced.append(buf, static_cast<std::size_t>(outp - buf));
        consumed = m_pending.size() - inleft;
        if (r != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        if (errno == EILSEQ) {
            produced.append("\xfd\xff", 2); // U+FFFD, little-endian
            ++consumed;
            continue;
        }
        // EINVAL: an incomplete sequence at the end waits for more bytes.
        break;
    }
    m_pending.erase(0, consumed);
    out.reserve(produced.size() / 2);
    for (std::size_t i = 0; i + 1 < produced.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(produced[i])
                                            | (static_cast<unsigned char>(produced[i + 1]) << 8)));
    return out;
}

} // namespace keyconv
