// The INI file as lines: lookup, the integer reads and in-place writes of the profile functions.
#include "monitor/profile.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace pelmor {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool isBlankLine(std::string_view line) {
    return trimBlanks(line).empty();
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return lowerAscii(c); });
    return lower;
}

// Names in the file never hold a line feed, so it cannot make two different pairs collide.
std::string lookupKey(std::string_view section, std::string_view key) {
    return lowerAscii(section) + '\n' + lowerAscii(key);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

// The name of a "[name]" header line; nothing for any other line.
std::optional<std::string_view> sectionName(std::string_view line) {
    const std::string_view text = trimBlanks(line);
    if (text.empty() || text.front() != '[') {
        return std::nullopt;
    }
    const auto close = text.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return trimBlanks(text.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;  // as written, blanks around it dropped
};

// A "key=value" line; a line with no '=' is a key without a value. Blank lines, comments and
// anything that looks like a header are not keys.
std::optional<KeyLine> keyLine(std::string_view line) {
    const std::string_view text = trimBlanks(line);
    if (text.empty() || text.front() == ';' || text.front() == '[') {
        return std::nullopt;
    }
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        return KeyLine{text, {}};
    }
    return KeyLine{trimBlanks(text.substr(0, equals)), trimBlanks(text.substr(equals + 1))};
}

// Tells the lines that set `key`, whatever its case.
auto isLineOfKey(std::string_view key) {
    return [key](const std::string& line) {
        const auto entry = keyLine(line);
        return entry && equalsIgnoringCase(entry->key, key);
    };
}

std::string_view withoutQuotes(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::string cutToValueMax(std::string_view value) {
    return std::string(value.substr(0, kProfileValueMax));
}

// Lines [header, end) of a section: its header and everything up to the next header.
struct SectionSpan {
    std::size_t header;
    std::size_t end;
};

// The first section of that name: a later one of the same name is never read or written.
std::optional<SectionSpan> findSection(const std::vector<std::string>& lines,
                                       std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (!name || !equalsIgnoringCase(*name, section)) {
            continue;
        }
        std::size_t end = i + 1;
        while (end < lines.size() && !sectionName(lines[end])) {
            ++end;
        }
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

// Where a new key of the section goes: after its last non-blank line, so blank lines that
// separate it from the next section stay at its end.
std::size_t newKeyPosition(const std::vector<std::string>& lines, SectionSpan span) {
    std::size_t position = span.end;
    while (position > span.header + 1 && isBlankLine(lines[position - 1])) {
        --position;
    }
    return position;
}

// Magnitudes are capped just above the largest one a 32-bit integer can take, so reading any
// number of digits never overflows and still saturates correctly.
constexpr std::uint64_t kMagnitudeCap = std::uint64_t{1} << 31;

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = lowerAscii(c);
    if (lower >= 'a' && lower <= 'z') {
        return lower - 'a' + 10;
    }
    return -1;
}

struct Digits {
    std::uint64_t magnitude = 0;
    bool any = false;
};

Digits readDigits(std::string_view text, int base) {
    Digits digits;
    for (const char c : text) {
        const int value = digitValue(c);
        if (value < 0 || value >= base) {
            break;
        }
        const auto next =
            digits.magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(value);
        digits.magnitude = std::min(next, kMagnitudeCap);
        digits.any = true;
    }
    return digits;
}

std::int32_t saturate(bool negative, std::uint64_t magnitude) {
    constexpr auto maxValue = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (negative) {
        if (magnitude > maxValue) {
            return std::numeric_limits<std::int32_t>::min();
        }
        return -static_cast<std::int32_t>(magnitude);
    }
    return static_cast<std::int32_t>(std::min(magnitude, maxValue));
}

// Leading white space and an optional sign, as strtol reads them; returns whether it was '-'.
bool skipSpaceAndSign(std::string_view& text) {
    const auto start = text.find_first_not_of(kWhiteSpace);
    text.remove_prefix(start == std::string_view::npos ? text.size() : start);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        const bool negative = text.front() == '-';
        text.remove_prefix(1);
        return negative;
    }
    return false;
}

// The base chosen by a 0x, 0o or 0b prefix, which is then dropped; 10 without one.
int takeBasePrefix(std::string_view& text) {
    if (text.size() < 2 || text[0] != '0') {
        return 10;
    }
    int base = 10;
    switch (lowerAscii(text[1])) {
        case 'x':
            base = 16;
            break;
        case 'o':
            base = 8;
            break;
        case 'b':
            base = 2;
            break;
        default:
            return 10;
    }
    text.remove_prefix(2);
    return base;
}

// UTF-16 text as Notepad's "Unicode" saves it. Inside, lines are UTF-8; a surrogate without
// its partner is kept as a three-byte sequence of its own (as WTF-8 does), so that every file
// is written back exactly as it was read.

bool isHighSurrogate(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendUtf8(std::string& text, std::uint32_t code) {
    const auto byte = [&text](std::uint32_t value) { text += static_cast<char>(value); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

void appendUtf16Le(std::string& bytes, std::uint32_t code) {
    const auto unit = [&bytes](std::uint32_t value) {
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    };
    if (code < 0x10000) {
        unit(code);
        return;
    }
    code -= 0x10000;
    unit(0xD800 + (code >> 10));
    unit(0xDC00 + (code & 0x3FF));
}

// An odd last byte is half a character, which the profile functions drop as well.
std::string utf8FromUtf16Le(std::string_view bytes) {
    const auto unitAt = [bytes](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    };
    std::string text;
    text.reserve(bytes.size() / 2 * 3);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t code = unitAt(i);
        if (isHighSurrogate(code) && i + 3 < bytes.size() && isLowSurrogate(unitAt(i + 2))) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
            i += 2;
        }
        appendUtf8(text, code);
    }
    return text;
}

struct CodePoint {
    std::uint32_t code;
    std::size_t length;  // bytes it took
};

constexpr CodePoint kReplacement{0xFFFD, 1};

// The code point that `text` starts with; a byte that starts no well-formed sequence reads
// as U+FFFD. Surrogates are accepted, so that the lone ones read from UTF-16 go back.
CodePoint firstCodePoint(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || text.size() < length) {
        return kReplacement;
    }
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) {
            return kReplacement;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code > 0x10FFFF) {
        return kReplacement;
    }
    return {code, length};
}

std::string utf16LeFromUtf8(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    while (!text.empty()) {
        const CodePoint next = firstCodePoint(text);
        appendUtf16Le(bytes, next.code);
        text.remove_prefix(next.length);
    }
    return bytes;
}

}  // namespace

Profile Profile::parse(std::string_view bytes) {
    Profile profile;
    if (bytes.starts_with(kUtf16LeMark)) {
        profile.encoding_ = Encoding::Utf16LeWithMark;
        profile.splitLines(utf8FromUtf16Le(bytes.substr(kUtf16LeMark.size())));
        return profile;
    }
    if (bytes.starts_with(kUtf8Mark)) {
        profile.encoding_ = Encoding::Utf8WithMark;
        bytes.remove_prefix(kUtf8Mark.size());
    }
    profile.splitLines(bytes);
    return profile;
}

// A line ends at CRLF, at LF or at a CR alone, as the profile functions read it.
void Profile::splitLines(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        lines_.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return;
        }
        const bool crlf = text[end] == '\r' && text.substr(end + 1).starts_with('\n');
        text.remove_prefix(end + (crlf ? 2 : 1));
    }
}

std::string Profile::serialize() const {
    std::size_t size = 0;
    for (const auto& line : lines_) {
        size += line.size() + 2;
    }
    std::string text;
    text.reserve(size);
    for (const auto& line : lines_) {
        text += line;
        text += "\r\n";
    }
    switch (encoding_) {
        case Encoding::Utf8WithMark:
            return std::string(kUtf8Mark) + text;
        case Encoding::Utf16LeWithMark:
            return std::string(kUtf16LeMark) + utf16LeFromUtf8(text);
        case Encoding::Bytes:
            break;
    }
    return text;
}

std::string Profile::encode(std::string_view text) const {
    return encoding_ == Encoding::Utf16LeWithMark ? utf16LeFromUtf8(text) : std::string(text);
}

const Profile::Lookup& Profile::lookup() const {
    if (lookup_) {
        return *lookup_;
    }
    // Only the first section of a name is ever read, and the first key of a name within it.
    Lookup& lookup = lookup_.emplace();
    std::unordered_set<std::string> sectionsSeen;
    std::string section;
    bool firstOfItsName = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (const auto name = sectionName(lines_[i])) {
            section = lowerAscii(*name);
            firstOfItsName = sectionsSeen.insert(section).second;
        } else if (const auto entry = keyLine(lines_[i]); entry && firstOfItsName) {
            lookup.emplace(lookupKey(section, entry->key), i);
        }
    }
    return lookup;
}

std::string Profile::getString(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
    const Lookup& keys = lookup();
    const auto found = keys.find(lookupKey(section, key));
    if (found == keys.end()) {
        return cutToValueMax(fallback);
    }
    return cutToValueMax(withoutQuotes(keyLine(lines_[found->second])->value));
}

std::int32_t Profile::getInt(std::string_view section, std::string_view key,
                             std::int32_t fallback) const {
    return parseProfileInt(getString(section, key, ""), fallback);
}

void Profile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    std::string entry;
    entry.reserve(key.size() + 1 + value.size());
    entry.append(key).append("=").append(value);

    const Lookup& keys = lookup();
    if (const auto found = keys.find(lookupKey(section, key)); found != keys.end()) {
        // Same name on the same line: the lookup stays valid.
        lines_[found->second] = std::move(entry);
        return;
    }
    lookup_.reset();
    const auto span = findSection(lines_, section);
    if (!span) {
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::move(entry));
        return;
    }
    const auto position = static_cast<std::ptrdiff_t>(newKeyPosition(lines_, *span));
    lines_.insert(lines_.begin() + position, std::move(entry));
}

void Profile::writeLastLine(std::string_view section, std::string_view key,
                            std::string_view value) {
    std::vector<std::string> moved;
    if (const auto span = findSection(lines_, section)) {
        const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(span->header);
        const auto end = lines_.begin() + static_cast<std::ptrdiff_t>(span->end);
        moved.assign(std::make_move_iterator(first), std::make_move_iterator(end));
        lines_.erase(first, end);
        // A later section of the name would become the one that is read.
        while (const auto later = findSection(lines_, section)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(later->header),
                         lines_.begin() + static_cast<std::ptrdiff_t>(later->end));
        }
        // Every line of the key goes: a second one left by other hands would be read in place
        // of the new last line for good.
        moved.erase(std::remove_if(moved.begin() + 1, moved.end(), isLineOfKey(key)), moved.end());
        while (moved.size() > 1 && isBlankLine(moved.back())) {
            moved.pop_back();
        }
    } else {
        moved.push_back("[" + std::string(section) + "]");
    }
    moved.push_back(std::string(key) + "=" + std::string(value));
    lines_.insert(lines_.end(), std::make_move_iterator(moved.begin()),
                  std::make_move_iterator(moved.end()));
    lookup_.reset();
}

void Profile::removeKey(std::string_view section, std::string_view key) {
    const auto span = findSection(lines_, section);
    if (!span) {
        return;
    }
    const auto first = lines_.begin() + static_cast<std::ptrdiff_t>(span->header + 1);
    const auto end = lines_.begin() + static_cast<std::ptrdiff_t>(span->end);
    lines_.erase(std::remove_if(first, end, isLineOfKey(key)), end);
    lookup_.reset();
}

bool Profile::isLastLine(std::string_view section, std::string_view key) const {
    const Lookup& keys = lookup();
    const auto found = keys.find(lookupKey(section, key));
    return found != keys.end() && found->second + 1 == lines_.size();
}

void Profile::putFirstLine(std::string_view line) {
    if (!startsWithLine(line)) {
        lines_.insert(lines_.begin(), std::string(line));
        lookup_.reset();
    }
}

bool Profile::startsWithLine(std::string_view line) const {
    return !lines_.empty() && lines_.front() == line;
}

std::int32_t parseProfileInt(std::string_view value, std::int32_t fallback) {
    if (value.empty()) {
        return fallback;
    }
    const bool negative = skipSpaceAndSign(value);
    const int base = takeBasePrefix(value);
    return saturate(negative, readDigits(value, base).magnitude);
}

std::optional<std::int32_t> scanDecimal(std::string_view value) {
    const bool negative = skipSpaceAndSign(value);
    const Digits digits = readDigits(value, 10);
    if (!digits.any) {
        return std::nullopt;
    }
    return saturate(negative, digits.magnitude);
}

}  // namespace pelmor
