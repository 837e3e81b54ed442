// SPDX-License-Identifier: GPL-3.0-or-later
// Paths as bytes and the text made from them: the one place that trims, joins
// and splits paths, labels them against the home folder, decodes UTF-8,
// percent-encodes paths and writes path bytes into JSON without losing any.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::PathText {

// --- Paths ---
// The functions returning a view return a piece of their argument: keep the
// argument alive while the view is used.

// The path without trailing separators; "/" (and "") stay as they are.
std::string_view trimTrailingSlashes(std::string_view path);

// folder + "/" + name with a single separator, also when folder is "/".
std::string join(std::string_view folder, std::string_view name);

// The last component, trailing separators ignored: "/a/b/" gives "b", "/"
// gives "/", a path without separator gives itself.
std::string_view lastComponent(std::string_view path);

// The folder holding the path, trailing separators of both ignored: "/a/b"
// gives "/a", "/a" and "/" give "/", a path without separator gives "".
std::string_view parentFolder(std::string_view path);

// The components of a path in order, the empty ones between repeated,
// leading or trailing separators left out: "/a//b/" gives "a", "b"; "/"
// gives none.
std::vector<std::string_view> components(std::string_view path);

// Whether path lies strictly below folder (every absolute path below "/").
bool isBelow(std::string_view path, std::string_view folder);

// Whether path is folder itself or lies below it.
bool isWithin(std::string_view path, std::string_view folder);

// "~" for the home folder, "~/rest" below it, other paths unchanged. An
// empty home labels nothing.
std::string homeLabel(std::string_view path, std::string_view home);

// --- UTF-8 ---

// The length of the well-formed UTF-8 sequence starting at s[i], or 0 when
// none starts there (stray continuation bytes, overlong forms, surrogates,
// code points above U+10FFFF, sequences cut short).
std::size_t utf8SequenceLength(std::string_view s, std::size_t i);

bool isValidUtf8(std::string_view s);

// Text from bytes that should be UTF-8: every maximal ill-formed piece becomes
// one U+FFFD and decoding resumes at the byte that broke it (the Unicode
// standard's recommended practice). Lossy: for output of programs, never for
// paths that are used again.
std::string repairUtf8(std::string_view bytes);

// Display text of name or path bytes that stays on one line and shows what
// it holds: ill-formed UTF-8 is repaired as repairUtf8 does; each C0 control
// (line feed, tab, escape...) becomes its control picture U+2400 + code
// (so "\n" is U+240A), DEL becomes U+2421, the line breaks outside C0 (NEL,
// U+2028, U+2029) become U+2424, the other C1 controls and the
// bidirectional controls (isBidiControl) U+FFFD, so no name can reorder the
// text shown around it. Everything
// else stays, so text that holds none of these is returned unchanged (and
// applying it twice changes nothing). For display only.
std::string singleLine(std::string_view bytes);

// Whether the well-formed UTF-8 sequence of `len` bytes at s[i] is a
// bidirectional control: the marks U+200E, U+200F and U+061C, the
// embeddings and overrides U+202A to U+202E and the isolates U+2066 to
// U+2069.
bool isBidiControl(std::string_view s, std::size_t i, std::size_t len);

// The first `limit` code points of UTF-8 text (a stray byte counts as one).
std::string_view firstCharacters(std::string_view text, std::size_t limit);

// --- Percent encoding ---

// A path percent-encoded byte by byte: every byte except the unreserved
// characters (letters, digits, "-", ".", "_", "~") and "/" becomes %XX in
// upper case (what file URIs and .trashinfo files hold).
std::string percentEncode(std::string_view path);

// The bytes of percent-encoded text: each "%" followed by two hex digits
// (either case) becomes that byte; every other byte, a "%" without two hex
// digits after it too, stays as it is. percentDecode(percentEncode(p)) is p
// for any bytes.
std::string percentDecode(std::string_view text);

// --- JSON ---

// A quoted JSON string holding the bytes losslessly: well-formed UTF-8 stays
// text, each byte that is not part of it becomes the lone surrogate \udcXX
// (XX the byte; Python's "surrogateescape"), which no real text contains, so
// os.fsencode(json.loads(...)) gives the exact bytes back.
std::string jsonString(std::string_view bytes);

}  // namespace kelvara::PathText
