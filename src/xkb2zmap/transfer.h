// SPDX-License-Identifier: MIT
#pragma once
// The bytes in which a child process hands its result to the parent:
// numbers, byte strings and arrays of plain records, each read back with its
// length checked against what is left, so that a result cut short or made up
// is refused instead of read past its end.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace xkb2zmap {

class Encoder {
public:
    void number(uint64_t value) { put(&value, sizeof value); }
    void text(std::string_view bytes)
    {
        number(bytes.size());
        m_bytes.append(bytes);
    }
    template <typename Record> void records(const std::vector<Record> &list)
    {
        static_assert(std::is_trivially_copyable_v<Record>);
        number(list.size());
        if (!list.empty())
            put(list.data(), list.size() * sizeof(Record));
    }
    void texts(const std::vector<std::string> &list)
    {
        number(list.size());
        for (const std::string &t : list)
            text(t);
    }
    std::string take() { return std::move(m_bytes); }

private:
    void put(const void *data, std::size_t size) { m_bytes.append(static_cast<const char *>(data), size); }
    std::string m_bytes;
};

class Decoder {
public:
    explicit Decoder(std::string_view bytes) : m_rest(bytes) {}

    // False once anything could not be read; every later read fails too.
    bool ok() const { return m_ok; }
    // True when everything was read and nothing is left over.
    bool complete() const { return m_ok && m_rest.empty(); }

    uint64_t number()
    {
        uint64_t value = 0;
        get(&value, sizeof value);
        return value;
    }
    std::string text()
    {
        const uint64_t size = number();
        if (!fits(size, 1))
            return {};
        std::string out(m_rest.substr(0, size));
        m_rest.remove_prefix(size);
        return out;
    }
    template <typename Record> std::vector<Record> records()
    {
        static_assert(std::is_trivially_copyable_v<Record>);
        const uint64_t count = number();
        if (!fits(count, sizeof(Record)))
            return {};
        std::vector<Record> out(count);
        if (count > 0)
            get(out.data(), count * sizeof(Record));
        return out;
    }
    std::vector<std::string> texts()
    {
        // Each string takes at least its length: a count beyond that is false.
        const uint64_t count = number();
        if (!fits(count, sizeof(uint64_t)))
            return {};
        std::vector<std::string> out;
        out.reserve(count);
        for (uint64_t i = 0; i < count && m_ok; ++i)
            out.push_back(text());
        return out;
    }

private:
    bool fits(uint64_t count, std::size_t size)
    {
        if (m_ok && count <= m_rest.size() / size)
            return true;
        m_ok = false;
        return false;
    }
    void get(void *data, std::size_t size)
    {
        if (!fits(size, 1))
            return;
        std::memcpy(data, m_rest.data(), size);
        m_rest.remove_prefix(size);
    }

    std::string_view m_rest;
    bool m_ok = true;
};

} // namespace xkb2zmap
