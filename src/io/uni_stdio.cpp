/*
 * Reads standard input as bounded lines and writes standard output straight to its descriptor.
 * stdin_stream pulls bytes one at a time with getc_unlocked. read_bounded_line caps each line and
 * sets a flag, so the next call skips the rest of an overlong line. read_line and its wide and
 * byte forms loop over it until a line fits. stdout_stream and stdio_write_buf both send bytes
 * through write_waiting. The buffer first flushes the C stream, so earlier printf output keeps its
 * place, and it keeps the errno of the first failure.
 */
#include "io/uni_stdio.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "io/uni_encoding.h"
#include "text/waiting_write.h"

namespace uni {

stdin_stream::stdin_stream(bool flag) {
    // reset runs first, so a null stdin leaves the stream not ready and every read reports end.
    reset();
    m_line_size = line_buffer_size;
    m_file = stdin;
    if (m_file == nullptr) {
        return;
    }
    m_ready = true;
    m_flag = flag;
}

stdin_stream::~stdin_stream() { release(); }

void stdin_stream::reset() {
    m_file = nullptr;
    m_ready = false;
    m_line_size = 0;
    m_reserved = 0;
    m_in_long_line = false;
}

void stdin_stream::release() {
    m_file = nullptr;
    m_ready = false;
}

bool stdin_stream::pass_rest_of_line() {
    for (;;) {
        const int c = ::getc_unlocked(m_file);
        if (c == EOF) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
    }
}

stdin_stream::line_read stdin_stream::read_bounded_line(std::string& out, bool trim) {
    out.clear();
    if (!m_ready || m_file == nullptr) {
        return line_read::end;
    }
    // The previous call returned too_long partway through a line, so its tail is skipped to the
    // newline before reading; otherwise the tail would come back as a new line.
    if (m_in_long_line) {
        m_in_long_line = false;
        if (!pass_rest_of_line()) {
            return line_read::end;
        }
    }
    // Room for the longest path and the CR of a CR LF break: a line is cut off, and
    // reported, once it holds more than that.
    const std::size_t kept_limit = max_line_length + 1;
    bool any = false;
    bool ended = false;
    // Byte by byte, so a NUL inside a line cannot hide its length.
    for (int c = ::getc_unlocked(m_file); c != EOF; c = ::getc_unlocked(m_file)) {
        any = true;
        if (c == '\n') {
            ended = true;
            break;
        }
        // The check comes before the push: kept_limit is 4096, so the 4097th byte that is not a
        // newline reports too_long with exactly 4096 bytes held.
        if (out.size() == kept_limit) {
            out.clear();
            m_in_long_line = true;
            return line_read::too_long;
        }
        out.push_back(static_cast<char>(c));
    }
    // any tells a last line without a newline, which is returned, from reading nothing at all.
    if (!any) {
        return line_read::end;
    }
    // Trailing CRs are not counted. For example, 4095 bytes plus one CR give text_end 4095 and
    // pass, while 4096 other bytes ended by a newline give 4096 and are rejected. An all-CR line
    // gives 0.
    const std::size_t text_end = out.find_last_not_of('\r') + 1;  // npos + 1 is 0
    if (text_end > max_line_length) {
        out.clear();
        return line_read::too_long;
    }
    // Trim drops only trailing CRs, since the LF was never stored. Without trim the LF is put back
    // only when one was read.
    if (trim) {
        out.resize(text_end);
    } else if (ended) {
        out.push_back('\n');
    }
    return line_read::line;
}

bool stdin_stream::read_line(std::string& out, bool trim) {
    for (;;) {
        // too_long lines are skipped by calling again; the flag they set makes that call pass
        // their rest first.
        switch (read_bounded_line(out, trim)) {
            case line_read::line:
                return true;
            case line_read::too_long:
                continue;
            case line_read::end:
                return false;
        }
    }
}

bool stdin_stream::read_line(std::wstring& out, bool trim) {
    out.clear();
    std::string line;
    if (!read_line(line, trim)) {
        return false;
    }
    // A malformed line keeps the part decoded before its fault; an empty one stays empty.
    (void)utf8_to_wstring(out, line);
    return true;
}

bool stdin_stream::read_line_bytes(byte_array& out, bool trim) {
    out.clear();
    std::string line;
    if (!read_line(line, trim)) {
        return false;
    }
    out.assign(line.begin(), line.end());
    return true;
}

bool stdin_stream::read_raw(char* buf, int* size) {
    if (!m_ready || buf == nullptr || size == nullptr || *size < 1) {
        return false;
    }
    // fgets stops after a newline, at *size - 1 bytes or at end of input, and terminates the
    // buffer, which strlen then measures.
    if (std::fgets(buf, *size, m_file) == nullptr) {
        return false;
    }
    *size = static_cast<int>(std::strlen(buf));
    return true;
}

bool stdin_stream::wait_input() {
    if (!m_ready) {
        return false;
    }
    constexpr useconds_t pause = 100000;  // 100 ms between polls of a slow producer
    ::usleep(pause);
    // ftell returns -1 for a stream it cannot position, so the result tells whether stdin has a
    // position after the pause; nothing is read.
    return std::ftell(m_file) != -1;
}

bool stdin_stream::is_available() const { return true; }

stdout_stream::stdout_stream(bool flag) {
    reset();
    m_file = stdout;
    if (m_file != nullptr) {
        // The descriptor is taken once here, and write goes to it directly, not through the FILE.
        m_fd = ::fileno(m_file);
        m_ready = true;
        m_flag = flag;
    }
}

stdout_stream::~stdout_stream() { detach(); }

void stdout_stream::reset() {
    m_fd = -1;
    m_file = stdout;
    m_ready = false;
    m_reserved = 0;
}

void stdout_stream::detach() {
    m_file = nullptr;
    m_ready = false;
}

bool stdout_stream::write(const void* data, uint32 length) {
    // Zero length counts as failure, so an empty string passed to the string overload also ends
    // here with false.
    if (!m_ready || data == nullptr || length == 0) {
        return false;
    }
    return write_waiting(m_fd, data, length);
}

bool stdout_stream::write(const byte_array& data) {
    // The UINT32_MAX guard keeps the narrowing cast from wrapping.
    if (data.empty() || data.size() > UINT32_MAX) {
        return false;
    }
    return write(data.data(), static_cast<uint32>(data.size()));
}

bool stdout_stream::write(const std::string& text) {
    if (text.size() > UINT32_MAX) {
        return false;
    }
    return write(text.data(), static_cast<uint32>(text.size()));
}

stdio_write_buf::stdio_write_buf(std::FILE* file) : m_file(file) {
    // Line mode is chosen once, at construction, from whether the descriptor is a terminal.
    m_by_line = m_file != nullptr && ::isatty(::fileno(m_file)) == 1;
    m_block.reserve(block_size);
}

void stdio_write_buf::note_failure() {
    // Only the first failure is kept, and an errno of 0 is recorded as EIO, so write_error is
    // never 0 after a failure.
    if (m_write_error == 0) {
        m_write_error = errno != 0 ? errno : EIO;
    }
}

bool stdio_write_buf::write_held() {
    // After a failure every later call drops its block and reports false.
    if (m_write_error != 0 || m_file == nullptr) {
        m_block.clear();
        return false;
    }
    // errno is cleared so note_failure sees what this fflush or write set, not a stale value.
    errno = 0;
    // The C stream is flushed first, so its bytes precede the block; if that flush fails, the
    // block is dropped unwritten.
    const bool written = std::fflush(m_file) == 0 &&
                         write_waiting(::fileno(m_file), m_block.data(), m_block.size());
    m_block.clear();
    if (!written) {
        note_failure();
    }
    return written;
}

stdio_write_buf::int_type stdio_write_buf::overflow(int_type c) {
    // eof asks for a flush, as sync does; not_eof reports success without returning eof.
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    }
    const char byte = traits_type::to_char_type(c);
    m_block.push_back(byte);
    // With block_size 65536, the 65536th byte held triggers a write; at a terminal, each newline
    // does too.
    if ((m_block.size() >= block_size || (m_by_line && byte == '\n')) && !write_held()) {
        return traits_type::eof();
    }
    return c;
}

std::streamsize stdio_write_buf::xsputn(const char* data, std::streamsize count) {
    if (count <= 0) {
        return 0;
    }
    const std::string_view text(data, static_cast<std::size_t>(count));
    m_block.append(text);
    const bool line_ended = m_by_line && text.find('\n') != std::string_view::npos;
    // On failure the bytes stay counted as appended but 0 is returned, which the ostream takes as
    // a failed write.
    if ((m_block.size() >= block_size || line_ended) && !write_held()) {
        return 0;
    }
    return count;
}

int stdio_write_buf::sync() { return write_held() ? 0 : -1; }

}  // namespace uni
