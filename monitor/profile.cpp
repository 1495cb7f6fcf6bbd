// The INI file as lines: lookup, the integer reads and in-place writes of the profile functions.
#include "monitor/profile.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace pelmor {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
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

}  // namespace

Profile Profile::parse(std::string_view bytes) {
    Profile profile;
    if (bytes.starts_with(kByteOrderMark)) {
        profile.byteOrderMark_ = true;
        bytes.remove_prefix(kByteOrderMark.size());
    }
    while (!bytes.empty()) {
        const auto newline = bytes.find('\n');
        std::string_view line = bytes.substr(0, newline);
        bytes.remove_prefix(newline == std::string_view::npos ? bytes.size() : newline + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        profile.lines_.emplace_back(line);
    }
    return profile;
}

std::string Profile::serialize() const {
    std::size_t size = byteOrderMark_ ? kByteOrderMark.size() : 0;
    for (const auto& line : lines_) {
        size += line.size() + 2;
    }
    std::string bytes;
    bytes.reserve(size);
    if (byteOrderMark_) {
        bytes += kByteOrderMark;
    }
    for (const auto& line : lines_) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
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
