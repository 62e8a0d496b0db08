// The version of an installed Vettrin, read from its package.json, plain or inside the app.asar
// archive. The archive is untrusted input: every size and offset is bounded before anything is
// allocated or read.
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

#include "codex_control/vettrin.hpp"
#include "platform/base/decimal.hpp"
#include "platform/base/unicode.hpp"
#include "platform/base/utf8.hpp"

namespace quarn::codex_control::vettrin {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> version_of(std::string_view package_json) {
    auto document = json::parse(package_json);
    if (!document || !document->is_object()) return std::nullopt;
    auto it = document->find("version");
    if (it == document->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Reads four bytes, lowest first: 10 01 00 00 in hex is 16 + 256 = 272. Going through unsigned
// char keeps bytes from 0x80 up from turning negative, and widening before the shift keeps the top
// byte out of a signed int's sign bit.
std::uint32_t le32(const char* bytes) {
    auto b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

bool read_exactly(std::ifstream& in, char* out, std::uint64_t count) {
    in.read(out, static_cast<std::streamsize>(count));
    return in && static_cast<std::uint64_t>(in.gcount()) == count;
}

std::optional<std::string> plain_package_version(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The plain file is checked for valid UTF-8 before it is parsed; a file that fails counts as
    // having no version, and the search moves on.
    if (in.bad() || !utf8::is_valid(text)) return std::nullopt;
    return version_of(text);
}

}  // namespace

// The layout read here is an 8-byte prefix holding the number 4 and the header size, then the
// header, then the file data. The header holds its own size less 4, the length of its JSON, and
// the JSON. With a header size of 200 the first word must be 196, the JSON may take up to 192
// bytes, and data starts at 208.
std::optional<std::string> asar_package_version(const fs::path& archive) {
    std::error_code ec;
    std::uint64_t length = fs::file_size(archive, ec);
    if (ec) return std::nullopt;
    std::ifstream in(archive, std::ios::binary);
    if (!in) return std::nullopt;

    char prefix[8];
    if (!read_exactly(in, prefix, sizeof prefix) || le32(prefix) != 4) return std::nullopt;
    std::uint32_t header_size = le32(prefix + 4);
    // The lower limit of 8 makes room for the header's two length words and keeps the later
    // header_size - 8 from wrapping around. The upper limits come before the vector is allocated.
    if (header_size < 8 || header_size > max_asar_header || header_size > length - 8) return std::nullopt;

    std::vector<char> header(header_size);
    if (!read_exactly(in, header.data(), header_size)) return std::nullopt;
    if (le32(header.data()) != header_size - 4) return std::nullopt;
    std::uint32_t json_length = le32(header.data() + 4);
    // The JSON may be shorter than the space left, as with padding, but not longer, or the view
    // below would run past the vector.
    if (json_length > header_size - 8) return std::nullopt;
    auto index = json::parse(std::string_view(header.data() + 8, json_length));
    if (!index || !index->is_object()) return std::nullopt;

    auto files = index->find("files");
    if (files == index->end() || !files->is_object()) return std::nullopt;
    auto entry = files->find("package.json");
    if (entry == files->end() || !entry->is_object()) return std::nullopt;
    auto size_it = entry->find("size");
    auto offset_it = entry->find("offset");
    // The archive's index gives the offset as decimal text but the size as a number.
    if (size_it == entry->end() || offset_it == entry->end() || !offset_it->is_string()) return std::nullopt;

    std::uint64_t size = 0;
    // The parser may hold a whole number as signed or unsigned; both are taken, while negative
    // numbers and fractions are refused.
    if (size_it->is_number_unsigned())
        size = size_it->get<std::uint64_t>();
    else if (size_it->is_number_integer() && size_it->get<std::int64_t>() >= 0)
        size = static_cast<std::uint64_t>(size_it->get<std::int64_t>());
    else
        return std::nullopt;
    if (size > max_package_json) return std::nullopt;
    auto offset = decimal_u64(offset_it->get<std::string>());
    if (!offset) return std::nullopt;

    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t data_base = 8 + std::uint64_t(header_size);
    // Each limit is tested by subtraction before the addition it protects, so a huge offset cannot
    // wrap around to a small, valid-looking position. An entry that ends exactly at the end of the
    // file is accepted.
    if (*offset > max - data_base) return std::nullopt;
    std::uint64_t start = data_base + *offset;
    if (size > max - start) return std::nullopt;
    if (start + size > length) return std::nullopt;

    in.seekg(static_cast<std::streamoff>(start));
    std::string data(size, '\0');
    if (!in || !read_exactly(in, data.data(), size)) return std::nullopt;
    return version_of(data);
}

std::optional<std::pair<fs::path, std::string>> first_package_version(std::span<const fs::path> candidates) {
    for (const fs::path& candidate : candidates) {
        auto version =
            candidate.extension() == ".asar" ? asar_package_version(candidate) : plain_package_version(candidate);
        if (version) return std::pair{candidate, std::move(*version)};
    }
    return std::nullopt;
}

std::optional<std::array<std::uint64_t, 3>> parse_version(std::string_view text) {
    text = unicode::trim(text);
    std::array<std::uint64_t, 3> numbers{};
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            auto dot = text.find('.');
            if (dot == std::string_view::npos) return std::nullopt;
            text.remove_prefix(dot + 1);
        }
        // For "0.9.0-beta" the pieces are "0", "9" and "0-beta", the last cut to "0". Each later
        // round first drops the previous piece with its dot, so "0.9" fails in the third round for
        // want of one. Only the patch is cut at "-", so "0.9-rc.1" hands the whole "9-rc" to the
        // number parser.
        std::string_view piece = text.substr(0, text.find('.'));
        if (i == 2) piece = piece.substr(0, piece.find('-'));
        auto number = plus_decimal_u64(piece);
        if (!number) return std::nullopt;
        numbers[i] = *number;
    }
    return numbers;
}

}  // namespace quarn::codex_control::vettrin
