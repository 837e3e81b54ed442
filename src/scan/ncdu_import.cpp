// SPDX-License-Identifier: GPL-3.0-or-later
// A streaming parser for ncdu's export: the text is read in blocks (after
// decompression) and never held whole; folders are tracked on an explicit
// stack, so deep trees cannot exhaust the program's own stack. Folder sizes
// are summed here, bottom-up, from the entries' own sizes; files with
// several links count once per (device, inode), where met first.
#include "scan/ncdu_import.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

namespace kelvara::NcduImport {

namespace {

constexpr std::size_t kChunk = 1 << 18;

// Bytes of JSON text, from memory or a (decompressed) file.
class Input {
  public:
    virtual ~Input() = default;
    // Fills `buf`; 0 at the end, -1 on an error (error() says what).
    virtual long read(char* buf, std::size_t cap) = 0;
    std::string error;
};

class FileInput final : public Input {
  public:
    explicit FileInput(int fd) : fd_(fd) {}
    ~FileInput() override { ::close(fd_); }
    // Raw bytes, with a few already peeked at handed back first.
    long raw(char* buf, std::size_t cap) {
        if (peekedAt_ < peeked_.size()) {
            std::size_t n = std::min(cap, peeked_.size() - peekedAt_);
            std::memcpy(buf, peeked_.data() + peekedAt_, n);
            peekedAt_ += n;
            return static_cast<long>(n);
        }
        while (true) {
            ssize_t n = ::read(fd_, buf, cap);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error = std::strerror(errno);
            return static_cast<long>(n);
        }
    }
    std::string peek(std::size_t n) {
        peeked_.resize(n);
        std::size_t got = 0;
        while (got < n) {
            ssize_t r = ::read(fd_, peeked_.data() + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        peeked_.resize(got);
        return peeked_;
    }
    long read(char* buf, std::size_t cap) override { return raw(buf, cap); }

  private:
    int fd_;
    std::string peeked_;
    std::size_t peekedAt_ = 0;
};

class GzipInput final : public Input {
  public:
    explicit GzipInput(FileInput& in) : in_(in), buf_(kChunk) {
        std::memset(&z_, 0, sizeof z_);
        ok_ = inflateInit2(&z_, 15 + 32) == Z_OK;  // gzip header, concatenated members
    }
    ~GzipInput() override {
        if (ok_) inflateEnd(&z_);
    }
    long read(char* out, std::size_t cap) override {
        if (!ok_) {
            error = "the gzip stream cannot be read";
            return -1;
        }
        z_.next_out = reinterpret_cast<Bytef*>(out);
        z_.avail_out = static_cast<uInt>(cap);
        while (z_.avail_out == cap) {
            if (z_.avail_in == 0 && !eof_) {
                long n = in_.raw(buf_.data(), buf_.size());
                if (n < 0) {
                    error = in_.error;
                    return -1;
                }
                if (n == 0) eof_ = true;
                z_.next_in = reinterpret_cast<Bytef*>(buf_.data());
                z_.avail_in = static_cast<uInt>(n);
            }
            if (z_.avail_in == 0 && eof_) break;
            int rc = inflate(&z_, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                // Another member may follow (gzip files may be concatenated).
                if (z_.avail_in == 0 && eof_) break;
                inflateReset(&z_);
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                error = std::string("the gzip data is damaged") + (z_.msg ? ": " : "") +
                        (z_.msg ? z_.msg : "");
                return -1;
            }
        }
        return static_cast<long>(cap - z_.avail_out);
    }

  private:
    FileInput& in_;
    std::vector<char> buf_;
    z_stream z_;
    bool ok_ = false;
    bool eof_ = false;
};

class ZstdInput final : public Input {
  public:
    explicit ZstdInput(FileInput& in) : in_(in), buf_(kChunk), z_(ZSTD_createDStream()) {
        in__.src = buf_.data();
        in__.size = 0;
        in__.pos = 0;
    }
    ~ZstdInput() override { ZSTD_freeDStream(z_); }
    long read(char* out, std::size_t cap) override {
        ZSTD_outBuffer o{out, cap, 0};
        while (o.pos == 0) {
            if (in__.pos == in__.size) {
                if (eof_) break;
                long n = in_.raw(buf_.data(), buf_.size());
                if (n < 0) {
                    error = in_.error;
                    return -1;
                }
                if (n == 0) {
                    eof_ = true;
                    break;
                }
                in__.size = static_cast<std::size_t>(n);
                in__.pos = 0;
            }
            std::size_t rc = ZSTD_decompressStream(z_, &o, &in__);
            if (ZSTD_isError(rc)) {
                error = std::string("the zstd data is damaged: ") + ZSTD_getErrorName(rc);
                return -1;
            }
        }
        return static_cast<long>(o.pos);
    }

  private:
    FileInput& in_;
    std::vector<char> buf_;
    ZSTD_DStream* z_;
    ZSTD_inBuffer in__;
    bool eof_ = false;
};

// Sizes from a file may be anything: sums stop at the largest number.
void addTo(std::int64_t& total, std::int64_t v) {
    if (__builtin_add_overflow(total, v, &total)) total = INT64_MAX;
}

class Parser {
  public:
    Parser(ScanTree& tree, Input* input, std::string_view whole,
           const std::function<void(std::int64_t)>& progress,
           const std::function<bool()>& shouldCancel)
        : tree_(tree), input_(input), progress_(progress), shouldCancel_(shouldCancel) {
        if (!input_) {
            p_ = whole.data();
            end_ = whole.data() + whole.size();
            eof_ = true;
        } else {
            buf_.resize(kChunk);
            p_ = end_ = buf_.data();
        }
    }

    Result run() {
        Result r;
        try {
            document();
            r.ok = true;
        } catch (const Failure& f) {
            if (cancelled_)
                r.cancelled = true;
            else
                r.error = f.what + " (at byte " + std::to_string(offset()) + ")";
        }
        r.entries = static_cast<std::int64_t>(tree_.size());
        return r;
    }

  private:
    struct Failure {
        std::string what;
    };
    [[noreturn]] void fail(std::string what) { throw Failure{std::move(what)}; }

    std::int64_t offset() const { return consumed_ + (p_ - (input_ ? buf_.data() : start_)); }

    bool refill() {
        if (eof_) return false;
        consumed_ += end_ - buf_.data();
        long n = input_->read(buf_.data(), buf_.size());
        if (n < 0) fail(input_->error.empty() ? "the file cannot be read" : input_->error);
        p_ = buf_.data();
        end_ = p_ + n;
        if (n == 0) {
            eof_ = true;
            return false;
        }
        if (progress_ || shouldCancel_) {
            sinceAsk_ += n;
            if (sinceAsk_ >= (8 << 20)) {
                sinceAsk_ = 0;
                if (shouldCancel_ && shouldCancel_()) {
                    cancelled_ = true;
                    fail("cancelled");
                }
                if (progress_) progress_(consumed_ + n);
            }
        }
        return true;
    }

    int peek() {
        if (p_ == end_ && !refill()) return -1;
        return static_cast<unsigned char>(*p_);
    }
    int get() {
        if (p_ == end_ && !refill()) return -1;
        return static_cast<unsigned char>(*p_++);
    }
    int nextToken() {
        while (true) {
            int c = get();
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return c;
        }
    }
    int peekToken() {
        while (true) {
            int c = peek();
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return c;
            ++p_;
        }
    }
    void expect(char want, const char* what) {
        int c = nextToken();
        if (c != want) fail(std::string("expected ") + what);
    }

    static void appendUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::uint32_t hex4() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            int c = get();
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                fail("a \\u escape needs four hex digits");
        }
        return v;
    }

    // After the opening quote. Raw bytes other than quote and backslash are
    // taken as they are (ncdu writes names that are not UTF-8 so).
    void string(std::string& out) {
        out.clear();
        while (true) {
            // The run of plain bytes up to a quote or backslash, at once.
            const char* q = p_;
            while (q != end_ && *q != '"' && *q != '\\') ++q;
            out.append(p_, q);
            p_ = q;
            int c = get();
            if (c < 0) fail("the text ends inside a string");
            if (c == '"') return;
            if (c != '\\') {
                // The block ended inside the run: it goes on in the next.
                out += static_cast<char>(c);
                continue;
            }
            // A backslash.
            c = get();
            switch (c) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::uint32_t cp = hex4();
                    if (cp >= 0xD800 && cp < 0xDC00 && peek() == '\\') {
                        ++p_;
                        if (get() != 'u') fail("a lone surrogate escape");
                        std::uint32_t lo = hex4();
                        if (lo >= 0xDC00 && lo < 0xE000)
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        else
                            cp = 0xFFFD;
                    } else if (cp >= 0xD800 && cp < 0xE000) {
                        cp = 0xFFFD;
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    fail("an unknown escape in a string");
            }
        }
    }

    // An integer; a fraction or exponent is read and dropped.
    std::int64_t number(int first) {
        bool negative = first == '-';
        int c = negative ? get() : first;
        if (c < '0' || c > '9') fail("expected a number");
        std::uint64_t v = 0;
        bool overflow = false;
        while (c >= '0' && c <= '9') {
            if (v > (UINT64_MAX - 9) / 10) overflow = true;
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
            c = peek();
            if (c >= '0' && c <= '9')
                ++p_;
            else
                break;
        }
        c = peek();
        if (c == '.' || c == 'e' || c == 'E') {
            ++p_;
            while (true) {
                c = peek();
                if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E')
                    ++p_;
                else
                    break;
            }
        }
        if (overflow || v > static_cast<std::uint64_t>(INT64_MAX)) v = INT64_MAX;
        auto s = static_cast<std::int64_t>(v);
        return negative ? -s : s;
    }

    void literal(const char* rest) {
        for (const char* r = rest; *r; ++r)
            if (get() != *r) fail("a misspelt literal");
    }

    bool boolean(int first) {
        if (first == 't') {
            literal("rue");
            return true;
        }
        if (first == 'f') {
            literal("alse");
            return false;
        }
        if (first == 'n') {
            literal("ull");
            return false;
        }
        fail("expected true or false");
    }

    // Any value, for keys this reader does not use; nesting counted, not recursed.
    void skipValue(int first) {
        int depth = 0;
        int c = first;
        while (true) {
            if (c == '"') {
                string(scratch_);
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth < 0) fail("a closing bracket too many");
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                number(c);
            } else if (c == 't' || c == 'f' || c == 'n') {
                boolean(c);
            } else if (c == ',' || c == ':') {
                if (depth == 0) fail("expected a value");
            } else {
                fail(c < 0 ? "the text ends inside a value" : "expected a value");
            }
            if (depth == 0) return;
            c = nextToken();
        }
    }

    struct Item {
        bool hasName = false;
        bool hasDsize = false;
        std::int64_t asize = 0, dsize = 0, ino = 0, dev = -1;
        std::uint8_t flags = 0;
        bool hardLink = false;
    };

    // After the opening brace of an entry's object.
    void object(Item& it) {
        int c = nextToken();
        if (c == '}') return;
        while (true) {
            if (c != '"') fail("expected a key");
            string(key_);
            expect(':', "':' after a key");
            int v = nextToken();
            if (key_ == "name") {
                if (v != '"') fail("a name must be a string");
                string(name_);
                it.hasName = true;
            } else if (key_ == "asize") {
                it.asize = std::max<std::int64_t>(0, number(v));
            } else if (key_ == "dsize") {
                it.dsize = std::max<std::int64_t>(0, number(v));
                it.hasDsize = true;
            } else if (key_ == "ino") {
                it.ino = number(v);
            } else if (key_ == "dev") {
                it.dev = number(v);
            } else if (key_ == "hlnkc") {
                it.hardLink = boolean(v);
            } else if (key_ == "read_error") {
                if (boolean(v)) it.flags |= ScanTree::ReadError;
            } else if (key_ == "notreg") {
                if (boolean(v)) it.flags |= ScanTree::NotRegular;
            } else if (key_ == "excluded") {
                skipValue(v);
                it.flags |= ScanTree::Excluded;
            } else {
                skipValue(v);
            }
            c = nextToken();
            if (c == '}') break;
            if (c != ',') fail("expected ',' or '}' in an entry");
            c = nextToken();
        }
        if (!it.hasName) fail("an entry without a name");
    }

    struct Open {
        ScanTree::Index index;
        ScanTree::Index last = ScanTree::kNone;
        std::int64_t dev;
    };

    ScanTree::Index addItem(Item& it, bool folder) {
        const ScanTree::Index parent = stack_.empty() ? ScanTree::kNone : stack_.back().index;
        const ScanTree::Index last = stack_.empty() ? ScanTree::kNone : stack_.back().last;
        std::uint8_t flags = it.flags;
        if (folder) flags |= ScanTree::Folder;
        if (it.hardLink && !folder) flags |= ScanTree::HardLink;
        // gdu leaves folders' own sizes out of its files and counts each as
        // a block of 4096 bytes when it opens one; its figures are kept.
        if (folder && !it.hasDsize && gdu_ && !(flags & ScanTree::Excluded)) {
            it.dsize = 4096;
            if (!it.asize) it.asize = 4096;
        }
        ScanTree::Index i = tree_.add(parent, last, name_, flags, it.asize, it.dsize);
        if (i == ScanTree::kNone) fail("too many entries, or a name too long");
        if (!stack_.empty()) {
            stack_.back().last = i;
            if (!folder) {
                bool count = true;
                if (it.hardLink) {
                    const std::int64_t dev = it.dev >= 0 ? it.dev : stack_.back().dev;
                    count = links_.insert({dev, it.ino}).second;
                }
                if (count) {
                    ScanTree::Node& p = tree_.node(parent);
                    addTo(p.apparent, it.asize);
                    addTo(p.allocated, it.dsize);
                }
            }
        }
        return i;
    }

    void folderItem() {
        expect('{', "a folder's own object first");
        Item it;
        object(it);
        const std::int64_t dev = it.dev >= 0 ? it.dev : (stack_.empty() ? 0 : stack_.back().dev);
        ScanTree::Index i = addItem(it, true);
        stack_.push_back({i, ScanTree::kNone, dev});
    }

    void closeFolder() {
        const ScanTree::Index i = stack_.back().index;
        stack_.pop_back();
        if (!stack_.empty()) {
            const ScanTree::Node& n = tree_.node(i);
            ScanTree::Node& p = tree_.node(stack_.back().index);
            addTo(p.apparent, n.apparent);
            addTo(p.allocated, n.allocated);
        }
    }

    void document() {
        start_ = p_;
        expect('[', "'[' at the start (is this an ncdu export?)");
        int c = nextToken();
        if (number(c) != 1) fail("not an export of major version 1");
        expect(',', "','");
        number(nextToken());
        expect(',', "','");
        expect('{', "the header object");
        header();
        expect(',', "the scanned folder after the header");
        expect('[', "the scanned folder as an array");
        folderItem();
        while (!stack_.empty()) {
            c = nextToken();
            if (c == ']') {
                closeFolder();
                continue;
            }
            if (c != ',') fail(c < 0 ? "the text ends inside a folder" : "expected ',' or ']'");
            c = nextToken();
            if (c == '[') {
                folderItem();
            } else if (c == '{') {
                Item it;
                object(it);
                addItem(it, false);
            } else {
                fail("expected an entry");
            }
        }
        // Whatever follows the scanned folder (ncdu allows nothing but the
        // closing bracket) is left unread but must not be garbage.
        c = nextToken();
        if (c != ']' && c != ',') fail("expected ']' at the end");
    }

    void header() {
        ScanTree::Header& h = tree_.header;
        int c = nextToken();
        if (c == '}') return;
        while (true) {
            if (c != '"') fail("expected a key in the header");
            string(key_);
            expect(':', "':' after a key");
            int v = nextToken();
            if ((key_ == "progname" || key_ == "progver") && v == '"') {
                string(key_ == "progname" ? h.progname : h.progver);
            } else if (key_ == "timestamp" && (v == '-' || (v >= '0' && v <= '9'))) {
                h.timestamp = number(v);
            } else {
                skipValue(v);
            }
            c = nextToken();
            if (c == '}') break;
            if (c != ',') fail("expected ',' or '}' in the header");
            c = nextToken();
        }
        gdu_ = h.progname == "gdu";
    }

    struct LinkKey {
        std::int64_t dev, ino;
        bool operator==(const LinkKey&) const = default;
    };
    struct LinkHash {
        std::size_t operator()(const LinkKey& k) const {
            return std::hash<std::int64_t>{}(k.ino * 0x9E3779B97F4A7C15LL ^ k.dev);
        }
    };

    ScanTree& tree_;
    Input* input_;
    const std::function<void(std::int64_t)>& progress_;
    const std::function<bool()>& shouldCancel_;
    std::vector<char> buf_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    const char* start_ = nullptr;
    bool eof_ = false;
    bool cancelled_ = false;
    bool gdu_ = false;
    std::int64_t consumed_ = 0;
    std::int64_t sinceAsk_ = 0;
    std::string key_, name_, scratch_;
    std::vector<Open> stack_;
    std::unordered_set<LinkKey, LinkHash> links_;
};

}  // namespace

Result parse(std::string_view text, ScanTree& tree) {
    tree = ScanTree();
    std::function<void(std::int64_t)> noProgress;
    std::function<bool()> noCancel;
    Parser p(tree, nullptr, text, noProgress, noCancel);
    return p.run();
}

Result readFile(const std::string& path, ScanTree& tree,
                const std::function<void(std::int64_t)>& progress,
                const std::function<bool()>& shouldCancel) {
    tree = ScanTree();
    Result r;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        r.error = std::strerror(errno);
        return r;
    }
    FileInput file(fd);
    const std::string magic = file.peek(4);
    std::unique_ptr<Input> decoder;
    Input* in = &file;
    if (magic.size() >= 2 && magic[0] == '\x1f' && magic[1] == '\x8b') {
        decoder = std::make_unique<GzipInput>(file);
        in = decoder.get();
    } else if (magic == std::string("\x28\xb5\x2f\xfd", 4)) {
        decoder = std::make_unique<ZstdInput>(file);
        in = decoder.get();
    }
    Parser p(tree, in, {}, progress, shouldCancel);
    return p.run();
}

}  // namespace kelvara::NcduImport
