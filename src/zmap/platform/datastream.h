// SPDX-License-Identifier: MIT
#pragma once
// Big-endian binary stream over an abstract byte device. Header-only so that a
// consumer of zmap files can use it together with keyboardmap.h alone.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace keyconv {

// Something bytes can be written to and read from. A device reports failure
// through its return values; the stream keeps the failed state.
class ByteDevice {
public:
    virtual ~ByteDevice() = default;
    // Writes all of `bytes`; false when the device refused any of them.
    virtual bool writeBytes(std::string_view bytes) = 0;
    // Reads up to `size` bytes into `out`; returns how many were read.
    virtual std::size_t readBytes(char *out, std::size_t size) = 0;
    // Pushes buffered output to its destination; false on failure.
    virtual bool flush() { return true; }
};

// A device over a byte string held in memory.
class MemoryDevice : public ByteDevice {
public:
    MemoryDevice() = default;
    explicit MemoryDevice(std::string bytes) : m_bytes(std::move(bytes)) {}
    bool writeBytes(std::string_view bytes) override
    {
        m_bytes.append(bytes);
        return true;
    }
    std::size_t readBytes(char *out, std::size_t size) override
    {
        const std::size_t left = m_bytes.size() - m_pos;
        const std::size_t n = size < left ? size : left;
        m_bytes.copy(out, n, m_pos);
        m_pos += n;
        return n;
    }
    const std::string &bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    std::size_t m_pos = 0;
};

// Writes and reads 8-, 16- and 32-bit integers, most significant byte first.
// Once a write fails (or a read runs past the end) the status stays failed.
class DataStream {
public:
    enum class Status { Ok, WriteFailed, ReadPastEnd };
    // How written values reach the device: each at once, or gathered in the
    // stream and handed over in large pieces by pass() and flush(), and when
    // the stream is full or destroyed. Gathered writes cost a copy each, not
    // a call to the device; their failure shows when they are handed over.
    enum class Writes { Direct, Gathered };

    explicit DataStream(ByteDevice &device, Writes writes = Writes::Direct)
        : m_device(device), m_gathered(writes == Writes::Gathered)
    {
    }
    DataStream(const DataStream &) = delete;
    DataStream &operator=(const DataStream &) = delete;
    // Hands over what is still gathered. A destructor cannot report a
    // failure, nor let one escape while an exception is already under way:
    // callers that need to know call flush() first, as the writers do.
    ~DataStream()
    {
        if (m_used == 0 || std::uncaught_exceptions() > 0)
            return;
        try {
            pass();
        } catch (...) {
        }
    }

    Status status() const { return m_status; }
    bool ok() const { return m_status == Status::Ok; }

    // Hands the gathered bytes to the device; false when the status is failed.
    bool pass()
    {
        if (m_used > 0 && !m_device.writeBytes(std::string_view(m_buffer, m_used))
            && m_status == Status::Ok)
            m_status = Status::WriteFailed;
        m_used = 0;
        return ok();
    }

    // Hands over what is gathered and flushes the device; a failure here is
    // a failed write.
    bool flush()
    {
        pass();
        if (!m_device.flush() && m_status == Status::Ok)
            m_status = Status::WriteFailed;
        return ok();
    }

    DataStream &operator<<(uint8_t v) { return put(v, 1); }
    DataStream &operator<<(int8_t v) { return put(static_cast<uint8_t>(v), 1); }
    DataStream &operator<<(uint16_t v) { return put(v, 2); }
    DataStream &operator<<(int16_t v) { return put(static_cast<uint16_t>(v), 2); }
    DataStream &operator<<(uint32_t v) { return put(v, 4); }
    DataStream &operator<<(int32_t v) { return put(static_cast<uint32_t>(v), 4); }

    // Writes the fields of a record one after the other, as `<<` would each
    // in turn.
    // Gathered, the whole lot costs one check for room and one step of the
    // position: a record of several fields is as cheap as one number.
    template <typename... Values> DataStream &putRecord(Values... values)
    {
        if (!m_gathered)
            return (*this << ... << values);
        constexpr std::size_t size = (sizeof(Values) + ...);
        static_assert(size <= sizeof m_buffer);
        if (m_used + size > sizeof m_buffer)
            pass();
        char *out = m_buffer + m_used;
        ((out = bigEndian(out, values)), ...);
        m_used += size;
        return *this;
    }

    DataStream &operator>>(uint8_t &v) { v = static_cast<uint8_t>(get(1)); return *this; }
    DataStream &operator>>(uint16_t &v) { v = static_cast<uint16_t>(get(2)); return *this; }
    DataStream &operator>>(uint32_t &v) { v = get(4); return *this; }

private:
    // `v` stored most significant byte first at `out`; the end of it. Where
    // the byte order is known, the bytes are put in order in a register and
    // stored at once. (The header stays C++17: no std::endian.)
    template <typename Value> static char *bigEndian(char *out, Value v)
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        v = swapped(v);
        std::memcpy(out, &v, sizeof v);
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        std::memcpy(out, &v, sizeof v);
#else
        for (std::size_t i = 0; i < sizeof v; ++i)
            out[i] = static_cast<char>((v >> (8 * (sizeof v - 1 - i))) & 0xff);
#endif
        return out + sizeof v;
    }
    static uint8_t swapped(uint8_t v) { return v; }
    static uint16_t swapped(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }
    static uint32_t swapped(uint32_t v)
    {
        return v << 24 | (v & 0xff00) << 8 | ((v >> 8) & 0xff00) | v >> 24;
    }

    DataStream &put(uint32_t v, int width)
    {
        if (m_gathered) {
            if (m_used + 4 > sizeof m_buffer)
                pass();
            for (int i = 0; i < width; ++i)
                m_buffer[m_used++] = static_cast<char>((v >> (8 * (width - 1 - i))) & 0xff);
            return *this;
        }
        char buf[4];
        for (int i = 0; i < width; ++i)
            buf[i] = static_cast<char>((v >> (8 * (width - 1 - i))) & 0xff);
        if (!m_device.writeBytes(std::string_view(buf, static_cast<std::size_t>(width)))
            && m_status == Status::Ok)
            m_status = Status::WriteFailed;
        return *this;
    }

    uint32_t get(int width)
    {
        unsigned char buf[4] = {0, 0, 0, 0};
        const auto want = static_cast<std::size_t>(width);
        if (m_status != Status::Ok
            || m_device.readBytes(reinterpret_cast<char *>(buf), want) != want) {
            if (m_status == Status::Ok)
                m_status = Status::ReadPastEnd;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < width; ++i)
            v = (v << 8) | buf[i];
        return v;
    }

    ByteDevice &m_device;
    Status m_status = Status::Ok;
    bool m_gathered;
    std::size_t m_used = 0;
    char m_buffer[4096];
};

} // namespace keyconv
