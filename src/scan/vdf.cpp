// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/vdf.h"

#include <cctype>

#include "scan/local_files.h"

namespace kelvara::Vdf {

namespace {

bool sameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

class Parser {
  public:
    explicit Parser(std::string_view t) : t_(t) {}

    enum class Kind { text, open, close, end };
    struct Token {
        Kind kind = Kind::end;
        std::string text;
    };

    // The pairs up to the closing brace (or the end of the text).
    void block(Node& into, int depth) {
        into.isBlock = true;
        for (;;) {
            Token key = next();
            if (key.kind == Kind::end || key.kind == Kind::close) return;
            if (key.kind == Kind::open) {
                // A block without a key: read past it.
                skipBlock();
                continue;
            }
            Token value = next();
            // Steam's conditionals ("[$WIN32]") may follow a key or a value.
            while (value.kind == Kind::text && isConditional(value.text)) value = next();
            if (value.kind == Kind::end) return;
            if (value.kind == Kind::close) return;
            Node child;
            if (value.kind == Kind::open) {
                if (depth + 1 >= kMaxDepth) {
                    skipBlock();
                    continue;
                }
                block(child, depth + 1);
            } else {
                child.text = std::move(value.text);
                // A conditional after a value belongs to that pair.
                const std::size_t here = i_;
                if (Token after = next(); !(after.kind == Kind::text && isConditional(after.text)))
                    i_ = here;
            }
            into.children.push_back(Node::Entry{std::move(key.text), std::move(child)});
        }
    }

  private:
    static bool isConditional(const std::string& s) {
        return s.size() >= 2 && s.front() == '[' && s.back() == ']';
    }

    // Reads past the rest of a block whose opening brace was taken,
    // counting braces without building anything.
    void skipBlock() {
        int open = 1;
        while (open > 0) {
            Token tok = next();
            if (tok.kind == Kind::end) return;
            if (tok.kind == Kind::open) ++open;
            if (tok.kind == Kind::close) --open;
        }
    }

    Token next() {
        for (;;) {
            while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
            if (i_ + 1 < t_.size() && t_[i_] == '/' && t_[i_ + 1] == '/') {
                while (i_ < t_.size() && t_[i_] != '\n') ++i_;
                continue;
            }
            break;
        }
        if (i_ >= t_.size()) return {};
        const char c = t_[i_];
        if (c == '{') {
            ++i_;
            return {Kind::open, {}};
        }
        if (c == '}') {
            ++i_;
            return {Kind::close, {}};
        }
        Token tok{Kind::text, {}};
        if (c == '"') {
            ++i_;
            while (i_ < t_.size() && t_[i_] != '"') {
                char ch = t_[i_++];
                if (ch == '\\' && i_ < t_.size()) {
                    const char e = t_[i_++];
                    ch = e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
                tok.text += ch;
            }
            if (i_ < t_.size()) ++i_;  // the closing quote
            return tok;
        }
        while (i_ < t_.size()) {
            const char ch = t_[i_];
            if (std::isspace(static_cast<unsigned char>(ch)) || ch == '{' || ch == '}' || ch == '"')
                break;
            tok.text += ch;
            ++i_;
        }
        return tok;
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

}  // namespace

const Node* Node::child(std::string_view key) const {
    for (const auto& [k, v] : children)
        if (sameKey(k, key)) return &v;
    return nullptr;
}

std::string Node::value(std::string_view key) const {
    const Node* n = child(key);
    return n && !n->isBlock ? n->text : std::string();
}

const Node* Node::path(std::initializer_list<std::string_view> keys) const {
    const Node* n = this;
    for (std::string_view k : keys) {
        n = n->child(k);
        if (!n) return nullptr;
    }
    return n;
}

Node parse(std::string_view text) {
    Node root;
    Parser(text).block(root, 0);
    return root;
}

Node read(const std::string& path, std::size_t maxBytes) {
    const auto text = LocalFiles::read(path, maxBytes);
    if (!text) {
        Node empty;
        empty.isBlock = true;
        return empty;
    }
    return parse(*text);
}

}  // namespace kelvara::Vdf
