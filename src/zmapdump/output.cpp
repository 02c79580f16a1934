// SPDX-License-Identifier: MIT
// zmapdump's standard output.
#include <cerrno>

#include "platform/posix.h"
#include "zmapdump.h"

namespace zmapdump {

namespace {

// Output gathered before it is written.
constexpr std::size_t BufferSize = std::size_t(64) * 1024;

} // namespace

// What is still gathered goes out; whether it could is known only to a
// caller that flushed before.
DescriptorOutput::~DescriptorOutput() { DescriptorOutput::flush(); }

bool DescriptorOutput::writeBytes(std::string_view bytes)
{
    if (m_failed)
        return false;
    m_buffer.append(bytes);
    return m_buffer.size() < BufferSize || flush();
}

bool DescriptorOutput::flush()
{
    if (m_failed)
        return false;
    if (m_buffer.empty())
        return true;
    if (!m_fd.valid() || !keyconv::posix::writeAll(m_fd.get(), m_buffer)) {
        m_reader_gone = m_fd.valid() && errno == EPIPE;
        m_failed = true;
    }
    m_buffer.clear();
    return !m_failed;
}

} // namespace zmapdump
