#pragma once
// Standard input as a source of lines (the "-pipe" list of paths), standard output as a
// raw byte sink that bypasses the FILE buffer, and a stream buffer for a C stream's
// descriptor that waits for a slow reader and keeps why its first write failed.

#include <cstdio>
#include <streambuf>
#include <string>

#include "text/kq_types.h"

namespace uni {

class stdin_stream {
public:
    // A line is a path: the longest one the system takes has 4095 bytes (PATH_MAX, 4096,
    // counts the terminator). A longer line is no path and is never held whole, so that any
    // input, an endless line without a break included, reads in bounded memory.
    static constexpr uint32 line_buffer_size = 4096;
    static constexpr std::size_t max_line_length = line_buffer_size - 1;

    // What read_bounded_line found.
    enum class line_read : uint8 {
        line,      // a line of at most max_line_length bytes, in out
        too_long,  // a longer line; out empty, its rest is passed over by the next read
        end,       // the end of input (or a read error); out empty
    };

    explicit stdin_stream(bool flag);
    virtual ~stdin_stream();
    stdin_stream(const stdin_stream&) = delete;
    stdin_stream& operator=(const stdin_stream&) = delete;

    // The next line of at most max_line_length bytes (trailing CRs not counted), with its
    // line break unless trim is set (then trailing CRs and LFs go). A longer line is
    // reported as soon as it passes the limit, before its end has been read: a caller can
    // say so at once even when the line never ends.
    [[nodiscard]] line_read read_bounded_line(std::string& out, bool trim);
    // The next line read_bounded_line gives; longer lines are passed over. False, out
    // empty, at the end of input or on a read error.
    virtual bool read_line(std::string& out, bool trim);
    // The same line decoded from UTF-8; a malformed line gives the part decoded before the
    // fault. True whenever a line came.
    virtual bool read_line(std::wstring& out, bool trim);
    bool read_line_bytes(byte_array& out, bool trim);
    // One fgets into the caller's buffer of *size bytes; *size receives the length read.
    [[nodiscard]] bool read_raw(char* buf, int* size);
    [[nodiscard]] bool wait_input();
    [[nodiscard]] bool is_available() const;
    void release();

protected:
    void reset();

private:
    // Reads up to the end of the current line; false at the end of input.
    [[nodiscard]] bool pass_rest_of_line();

    std::FILE* m_file = nullptr;
    bool m_ready = false;
    bool m_flag = false;  // stored, not read
    uint32 m_line_size = 0;
    uint32 m_reserved = 0;  // cleared, not read
    // The last line was too long and its rest is still to be passed over.
    bool m_in_long_line = false;
};

class stdout_stream {
public:
    explicit stdout_stream(bool flag);
    virtual ~stdout_stream();
    stdout_stream(const stdout_stream&) = delete;
    stdout_stream& operator=(const stdout_stream&) = delete;

    // Writes every byte to the descriptor, repeating after partial writes and waiting for a
    // slow reader (write_waiting); false when not ready, for no bytes, or on the first
    // failed write(2).
    [[nodiscard]] bool write(const void* data, uint32 length);
    [[nodiscard]] bool write(const byte_array& data);
    [[nodiscard]] bool write(const std::string& text);
    void reset();
    void detach();
    [[nodiscard]] bool is_ready() const { return m_ready; }

private:
    int32 m_fd = -1;
    std::FILE* m_file = nullptr;
    bool m_ready = false;
    bool m_flag = false;    // stored, not read
    uint32 m_reserved = 0;  // cleared, not read
};

// A stream buffer for standard output that keeps the errno of the first write or flush
// that failed: by the time a caller notices a failed stream, errno tells of other calls. 0
// while every write has gone through. It keeps its own block and writes it to the C stream's
// descriptor with write_waiting, never through the C stream: a C stream that meets a full
// non-blocking pipe drops its buffered block and cannot say how much of it went, where this
// waits for the reader. Whatever the C stream holds (a printf) goes out before each block,
// and at a terminal each line goes out as it ends, as the C stream's own buffering does.
class stdio_write_buf : public std::streambuf {
public:
    // The block a pipe takes in one write on most systems: fewer calls than the C stream's
    // 4 KiB, little memory.
    static constexpr std::size_t block_size = 0x10000;

    explicit stdio_write_buf(std::FILE* file);

    [[nodiscard]] int write_error() const { return m_write_error; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int sync() override;

private:
    // Writes what the C stream holds, then the block held; false (said by write_error) when
    // a write failed, then and for every later call: the bytes after a hole are no report.
    bool write_held();
    void note_failure();

    std::FILE* m_file;
    std::string m_block;  // the bytes not written yet
    bool m_by_line = false;  // a terminal: each line is written as it ends
    int m_write_error = 0;
};

}  // namespace uni
