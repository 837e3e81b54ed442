// SPDX-License-Identifier: GPL-3.0-or-later
// The export writer: a WalkObserver that turns the walk's depth-first calls
// into ncdu's nested arrays. A folder's own object is held back until its
// listing ends, so that a listing that fails half way still marks it
// read_error; everything else goes straight to a buffer that is written out
// a megabyte at a time.
#include "scan/ncdu_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace kelvara::NcduExport {

namespace {

constexpr std::size_t kFlushAt = 1 << 20;

void appendNumber(std::string& out, std::int64_t v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

void appendUnsigned(std::string& out, std::uint64_t v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, end);
}

// Sizes as ncdu writes them: a field of 0 is left out.
void appendSizes(std::string& out, const WalkEntry& e) {
    if (e.apparent > 0) {
        out += ",\"asize\":";
        appendNumber(out, e.apparent);
    }
    if (e.allocated > 0) {
        out += ",\"dsize\":";
        appendNumber(out, e.allocated);
    }
}

class Writer final : public WalkObserver {
  public:
    explicit Writer(int fd) : fd_(fd) { out_.reserve(kFlushAt + 64 * 1024); }

    void header(std::string_view progname, std::string_view progver, std::int64_t timestamp) {
        out_ += "[1,2,{\"progname\":";
        appendString(out_, progname);
        out_ += ",\"progver\":";
        appendString(out_, progver);
        out_ += ",\"timestamp\":";
        appendNumber(out_, timestamp);
        out_ += "}";
    }

    void enterFolder(const WalkEntry& folder) override {
        folder_.clear();
        folder_ += ",\n[{\"name\":";
        appendString(folder_, folder.name);
        appendSizes(folder_, folder);
        // ncdu names the device of the root and of every folder on another
        // one; inside a walk all entered folders share the root's.
        if (depth_ == 0) {
            folder_ += ",\"dev\":";
            appendUnsigned(folder_, folder.dev);
        }
        ++depth_;
        entries_.clear();
    }

    void entry(const WalkEntry& e, Kind kind) override {
        std::string& o = entries_;
        if (kind == Kind::OtherFileSystem) {
            o += ",\n[{\"name\":";
            appendString(o, e.name);
            appendSizes(o, e);
            o += ",\"dev\":";
            appendUnsigned(o, e.dev);
            o += ",\"excluded\":\"othfs\"}]";
        } else if (kind == Kind::Unreadable) {
            o += ",\n{\"name\":";
            appendString(o, e.name);
            o += ",\"read_error\":true}";
        } else {
            o += ",\n{\"name\":";
            appendString(o, e.name);
            appendSizes(o, e);
            if (e.nlink > 1) {
                o += ",\"ino\":";
                appendUnsigned(o, e.ino);
                o += ",\"hlnkc\":true,\"nlink\":";
                appendUnsigned(o, e.nlink);
            }
            if (!S_ISREG(e.mode)) o += ",\"notreg\":true";
            o += '}';
        }
        if (entries_.size() >= kFlushAt) spill();
    }

    void listed(bool failed) override {
        if (!folder_.empty()) {
            if (failed) folder_ += ",\"read_error\":true";
            folder_ += '}';
            out_ += folder_;
            folder_.clear();
        }
        out_ += entries_;
        entries_.clear();
        if (out_.size() >= kFlushAt) flush();
    }

    void leaveFolder() override {
        --depth_;
        out_ += ']';
        if (out_.size() >= kFlushAt) flush();
    }

    bool finish() {
        out_ += "]\n";
        flush();
        return error_ == 0;
    }

    int error() const { return error_; }

  private:
    // A folder with more entries than fit the buffer: its object goes out
    // now (without read_error, should its listing still fail).
    void spill() {
        if (!folder_.empty()) {
            folder_ += '}';
            out_ += folder_;
            folder_.clear();
        }
        out_ += entries_;
        entries_.clear();
        flush();
    }

    void flush() {
        std::size_t done = 0;
        while (error_ == 0 && done < out_.size()) {
            ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        out_.clear();
    }

    int fd_;
    int error_ = 0;
    int depth_ = 0;
    std::string out_;
    std::string folder_;
    std::string entries_;
};

}  // namespace

void appendString(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

Result write(const std::string& root, int fd, std::string_view progname, std::string_view progver,
             std::int64_t timestamp, const std::function<void(std::int64_t)>& progress,
             const std::function<bool()>& shouldCancel) {
    Result r;
    struct stat st;
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        r.error = ::stat(root.c_str(), &st) != 0 ? errno : ENOTDIR;
        return r;
    }
    Writer writer(fd);
    writer.header(progname, progver, timestamp);
    SizeStore store;
    bool cancelled = false;
    auto cancel = [&] {
        if (shouldCancel && shouldCancel()) cancelled = true;
        return cancelled;
    };
    r.stats = Scanner::scan(root, store, progress, cancel, {.workers = 1, .observer = &writer});
    r.written = writer.finish();
    r.error = writer.error();
    r.cancelled = cancelled;
    return r;
}

}  // namespace kelvara::NcduExport
