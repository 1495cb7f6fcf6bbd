// An INI file held as its lines, read and changed the way Windows' profile functions do it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelmor {

inline constexpr std::size_t kProfileValueMax = 255;  // longest value a read returns

class Profile {
public:
    Profile() = default;

    // Takes a file's bytes: CRLF, LF or CR line ends, a missing last newline, a UTF-8 BOM, or
    // UTF-16LE text that starts with its BOM (held as UTF-8 from then on).
    static Profile parse(std::string_view bytes);
    // The file's bytes in the encoding it was read in, every line ended by CRLF.
    std::string serialize() const;
    // Text (UTF-8, as the lines are held) in the file's encoding, as serialize writes it after
    // the byte order mark.
    std::string encode(std::string_view text) const;

    // As GetPrivateProfileStringA: the key's value, or `fallback` when the section or key is
    // missing; names match regardless of case, surrounding blanks and matching double quotes
    // are dropped, and the result is cut to kProfileValueMax characters.
    std::string getString(std::string_view section, std::string_view key,
                          std::string_view fallback) const;

    // As GetPrivateProfileIntA: see parseProfileInt.
    std::int32_t getInt(std::string_view section, std::string_view key,
                        std::int32_t fallback) const;

    // As WritePrivateProfileStringA: creates the section or key as needed; a changed key keeps
    // its place, a new key goes at the end of its section, a new section at the end.
    void writeString(std::string_view section, std::string_view key, std::string_view value);

    // Writes the key as the file's last line: its section (the first of that name; any later
    // one of the name, never read, goes) moves to the end of the file with the key last in it,
    // and no other line of the key.
    void writeLastLine(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of the key from the first section of that name, the one reads see.
    void removeKey(std::string_view section, std::string_view key);
    // Whether the key's line, as a read finds it, is the file's last line.
    bool isLastLine(std::string_view section, std::string_view key) const;

    // The line before every section, which no read ever sees; put there unless it is.
    void putFirstLine(std::string_view line);
    bool startsWithLine(std::string_view line) const;

private:
    // Line of each readable key, under "section\nkey" in lower case; built on the first read
    // after a change, so reading every key of a long file stays linear.
    using Lookup = std::unordered_map<std::string, std::size_t>;
    const Lookup& lookup() const;

    // How the file was stored; a UTF-16 file is written back as UTF-16.
    enum class Encoding { Bytes, Utf8WithMark, Utf16LeWithMark };

    void splitLines(std::string_view text);

    std::vector<std::string> lines_;  // without line ends; UTF-8 when read from UTF-16
    Encoding encoding_ = Encoding::Bytes;
    mutable std::optional<Lookup> lookup_;
};

// The integer read of GetPrivateProfileIntA on a value as read: empty gives `fallback`; else
// leading blanks, an optional sign, an optional 0x/0o/0b prefix, then digits up to the first
// other character (none gives 0); saturates at the 32-bit limits.
std::int32_t parseProfileInt(std::string_view value, std::int32_t fallback);

// The scan of "%d": leading blanks, an optional sign and decimal digits, anything after them
// ignored; empty when no digit follows; saturates at the 32-bit limits.
std::optional<std::int32_t> scanDecimal(std::string_view value);

}  // namespace pelmor
