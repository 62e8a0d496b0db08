/*
 * Unpacks a gzip-compressed tar stream into a folder, one 512-byte header at a time. unpack_tar_gz
 * runs gzip as a child, reads its output through a pipe and turns header fields into a name, a
 * size and a mode; long-name and extended entries write nothing and leave overrides for the entry
 * after them. The helpers split names into components, and Writer walks those from the root
 * descriptor. Symbolic links are also collected in a list, because their targets can be judged in
 * full only after the last entry.
 */
#include "shell/updater/unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/fd_io.hpp"
#include "platform/piped_child.hpp"
#include "platform/process.hpp"
#include "platform/unique_fd.hpp"

namespace quarn::shell::updater {
namespace {

constexpr std::size_t block = 512;
constexpr std::uint64_t max_meta_bytes = 1 << 20;  // long names and extended headers

// Reads exactly `size` bytes unless the stream ends first; the count read, or -1 on an error.
long long read_exact(int fd, char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // A pipe hands over whatever is ready, often less than asked for, so one read may not fill
        // a header; the loop goes on until `size` bytes are in.
        ssize_t got = ::read(fd, out + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

// Reads a numeric header field: optional leading blanks, octal digits, then nothing but blanks and
// NULs. "0000644" followed by a NUL gives 420. A field without a digit gives nothing, so a blank
// size is told apart from a size of 0.
std::optional<std::uint64_t> read_octal(std::string_view field) {
    // Large sizes may be written as a big-endian number with the top bit of the first byte set.
    if (!field.empty() && (static_cast<unsigned char>(field[0]) & 0x80)) {
        std::uint64_t value = static_cast<unsigned char>(field[0]) & 0x7F;
        for (std::size_t i = 1; i < field.size(); ++i) {
            // A bit set in the top byte would be shifted out by the next step, so such a number is
            // refused instead of truncated.
            if (value >> 56) return std::nullopt;
            value = (value << 8) | static_cast<unsigned char>(field[i]);
        }
        return value;
    }
    std::uint64_t value = 0;
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    bool any = false;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
        // Below 2^60 the multiplication by 8 stays under 2^63, so the value cannot wrap.
        if (value >> 60) return std::nullopt;
        value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
        any = true;
    }
    for (; i < field.size(); ++i)
        if (field[i] != ' ' && field[i] != '\0') return std::nullopt;
    if (!any) return std::nullopt;
    return value;
}

// A field that fills its whole width has no NUL; find then gives npos and substr keeps all `size`
// characters.
std::string c_field(const char* header, std::size_t offset, std::size_t size) {
    std::string_view field(header + offset, size);
    return std::string(field.substr(0, field.find('\0')));
}

bool checksum_ok(const char* header) {
    auto stored = read_octal(std::string_view(header + 148, 8));
    if (!stored) return false;
    std::uint64_t sum = 0;
    // The sum covers the header as it was before the checksum was filled in, with the eight
    // checksum bytes (148 to 155) counted as blanks. Bytes are added unsigned, or a name with
    // bytes above 127 would give another sum.
    for (std::size_t i = 0; i < block; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    return sum == *stored;
}

// The components of an entry name without "." and empty ones; none when the name is absolute or
// climbs with "..".
std::optional<std::vector<std::string>> safe_components(std::string_view name) {
    // Splits on "/", so "./a//b/" becomes "a", "b". A name made of nothing but "." and slashes has
    // no component left and gives none as well; the caller tells that case apart with names_root.
    if (name.empty() || name.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    while (!name.empty()) {
        auto slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

// "." or "./": the archive's own root.
bool names_root(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    for (char c : name)
        if (c != '.' && c != '/') return false;
    return name.find("..") == std::string_view::npos;
}

// A link target stays inside when, read from the link's folder, it never climbs above the root.
bool link_stays_inside(const std::vector<std::string>& link_parts, std::string_view target) {
    if (target.empty() || target.front() == '/') return false;
    // Depth counts the folders between the root and the link. A link at a/b/x starts at 2: target
    // "../../c" goes 1, 0, 1 and passes, while "../../../c" reaches -1 and is refused.
    long depth = static_cast<long>(link_parts.size()) - 1;
    while (!target.empty()) {
        auto slash = target.find('/');
        std::string_view part = target.substr(0, slash);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        if (slash == std::string_view::npos) break;
        target.remove_prefix(slash + 1);
    }
    return true;
}

// "len key=value\n" records of an extended header.
// The link entries of an archive. A target is read lexically, which is exact only up to the first link
// it passes through: after one ("x" in "x/x/../../outside" with x -> "."), a ".." may climb anywhere.
// Known only once every entry is in, so the check runs at the end.
struct LinkEntry {
    std::vector<std::string> parts;
    std::string target;
};

// Walks the target from the link's folder, keeping in `at` the path reached so far, and reports
// true when a ".." follows a component that is itself a link in the archive. With x -> "." and the
// target "x/x/../../outside", the first x sets through_link and the first ".." ends the walk.
bool climbs_after_a_link(const LinkEntry& link, const std::set<std::vector<std::string>>& link_paths) {
    std::vector<std::string> at(link.parts.begin(), link.parts.end() - 1);
    bool through_link = false;
    std::string_view target = link.target;
    while (!target.empty()) {
        auto slash = target.find('/');
        std::string_view part = target.substr(0, slash);
        // A link in the last place has no ".." after it, so it need not be marked; trailing
        // slashes do not count as a further component.
        bool last = slash == std::string_view::npos ||
                    target.substr(slash + 1).find_first_not_of('/') == std::string_view::npos;
        if (part == "..") {
            if (through_link || at.empty()) return true;
            at.pop_back();
        } else if (!part.empty() && part != ".") {
            at.emplace_back(part);
            if (!last && link_paths.contains(at)) through_link = true;
        }
        if (slash == std::string_view::npos) break;
        target.remove_prefix(slash + 1);
    }
    return false;
}

// Each record starts with its own total length, which counts the digits, the blank and the
// newline: "12 path=a/b" plus its newline is 12 bytes. A malformed record ends the parsing and
// leaves the overrides found before it in place; for a repeated key the later record wins.
void read_pax(std::string_view data, std::optional<std::string>& path, std::optional<std::string>& link,
              std::optional<std::uint64_t>& size) {
    while (!data.empty()) {
        auto space = data.find(' ');
        if (space == std::string_view::npos) return;
        std::size_t length = 0;
        for (char c : data.substr(0, space)) {
            if (c < '0' || c > '9') return;
            length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        // Ensures at least one byte after the blank, without which the subtraction below would
        // wrap, and a record that ends within the data.
        if (length <= space + 1 || length > data.size()) return;
        std::string_view record = data.substr(space + 1, length - space - 2);
        auto eq = record.find('=');
        if (eq != std::string_view::npos) {
            auto key = record.substr(0, eq);
            auto value = std::string(record.substr(eq + 1));
            if (key == "path") path = value;
            if (key == "linkpath") link = value;
            if (key == "size") {
                std::uint64_t n = 0;
                auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
                // The whole value has to be a number that fits 64 bits; otherwise `size` stays as
                // it was.
                if (ec == std::errc() && end == value.data() + value.size()) size = n;
            }
        }
        data.remove_prefix(length);
    }
}

class Writer {
public:
    explicit Writer(int root) : m_root(root) {}

    // The folder holding the entry, opened without following a link anywhere; empty when that fails.
    UniqueFd parent_of(const std::vector<std::string>& parts) {
        // Works on a duplicate, since `at` closes its descriptor when it moves one folder down and
        // m_root has to stay open for the next entry. An entry directly in the root gets the
        // duplicate itself.
        UniqueFd at(::fcntl(m_root, F_DUPFD_CLOEXEC, 0));
        for (std::size_t i = 0; i + 1 < parts.size() && at; ++i) {
            // Archives may leave out entries for parent folders, so missing ones are made here.
            // EEXIST covers a link or a file of that name too; the openat below, with O_NOFOLLOW
            // and O_DIRECTORY, turns those down.
            if (::mkdirat(at.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) return UniqueFd();
            at = UniqueFd(::openat(at.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        return at;
    }

private:
    int m_root;
};

}  // namespace

Result<void> unpack_tar_gz(const std::filesystem::path& archive, const std::filesystem::path& into) {
    // Decompressing twice lets a broken gzip stream (its checksum) fail here, before anything is written.
    auto tested = TRY(process::run(process::Options{.argv = {"gzip", "-t", "--", archive.string()}}));
    if (!tested.success()) return fail("the update archive is not a readable gzip file");

    UniqueFd root(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) return fail("open " + into.string() + ": " + std::strerror(errno));
    auto child = TRY(process::PipedChild::spawn({.argv = {"gzip", "-dc", "--", archive.string()}}));
    child.close_input();
    UniqueFd in = child.take_output();
    // Writer borrows the descriptor, so `root` has to outlive it.
    Writer writer(root.get());

    // Overrides for the next real entry, filled by metadata entries and cleared once that entry
    // has taken them.
    std::optional<std::string> long_name, long_link;
    std::optional<std::uint64_t> pax_size;
    std::vector<LinkEntry> links;
    std::array<char, block> header{};
    std::vector<char> buffer(1 << 16);
    auto cut_off = [] { return fail("the update archive ends in the middle of an entry"); };

    for (;;) {
        auto got = read_exact(in.get(), header.data(), block);
        if (got < 0) return fail("reading the update archive: " + std::string(std::strerror(errno)));
        if (got == 0) return fail("the update archive has no end marker");
        if (static_cast<std::size_t>(got) < block) return cut_off();
        // The first all-zero block ends the archive; what follows it is not read. This test comes
        // before the checksum, which such a block would fail, as its eight blanks alone add up to
        // 256.
        if (std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; })) break;
        if (!checksum_ok(header.data())) return fail("the update archive has a damaged entry header");

        char type = header[156];
        std::string name = c_field(header.data(), 0, 100);
        std::string link = c_field(header.data(), 157, 100);
        // POSIX headers carry a name prefix there; GNU ones ("ustar  ") keep other fields in its place.
        if (std::string_view(header.data() + 257, 6) == std::string_view("ustar\0", 6)) {
            std::string prefix = c_field(header.data(), 345, 155);
            if (!prefix.empty()) name = prefix + "/" + name;
        }
        auto size = read_octal(std::string_view(header.data() + 124, 12));
        if (!size) return fail("the update archive has a damaged entry header");
        // An extended header gives the size when the 12-byte field cannot hold it, so its value
        // takes precedence.
        if (pax_size) size = pax_size;
        // Data fills whole blocks: 0 bytes take 0, 1 byte takes 512 and 513 take 1024. The padding
        // has to be read too, or the next header would start at the wrong place.
        std::uint64_t padded = (*size + block - 1) / block * block;

        auto read_data = [&](std::string& out) -> Result<void> {
            out.resize(padded);
            if (read_exact(in.get(), out.data(), padded) != static_cast<long long>(padded)) return cut_off();
            out.resize(*size);
            return {};
        };
        if (type == 'L' || type == 'K' || type == 'x' || type == 'g') {
            // The data of these entries is held in memory, so the size is checked before read_data
            // allocates for it.
            if (*size > max_meta_bytes) return fail("the update archive has an oversized header entry");
            std::string data;
            TRY(read_data(data));
            if (type == 'L') long_name = data.substr(0, data.find('\0'));
            if (type == 'K') long_link = data.substr(0, data.find('\0'));
            // Records of a "g" entry are read past but not applied; only "x" reaches read_pax.
            if (type == 'x') read_pax(data, long_name, long_link, pax_size);
            continue;
        }
        // Overrides go in before the name is split and checked, so the checks below see the name
        // and link target that are really used.
        if (long_name) name = *long_name;
        if (long_link) link = *long_link;
        long_name.reset();
        long_link.reset();
        pax_size.reset();

        auto parts = safe_components(name);
        auto outside = [&] {
            return fail("the update archive's entry \"" + name + "\" leads outside the staging folder");
        };
        if (!parts) {
            // The archive's own root ("./") names the staging folder itself.
            if (type == '5' && names_root(name)) continue;
            return outside();
        }
        auto mode_field = read_octal(std::string_view(header.data() + 100, 8));
        // The mask drops the set-id and sticky bits, and an unreadable mode field counts as 0644.
        mode_t mode = static_cast<mode_t>(mode_field.value_or(0644) & 0777);
        UniqueFd parent = writer.parent_of(*parts);
        if (!parent) return outside();
        const char* leaf = parts->back().c_str();

        if (type == '5') {
            if (::mkdirat(parent.get(), leaf, 0700) != 0 && errno != EEXIST)
                return fail("mkdir " + name + ": " + std::strerror(errno));
            // After EEXIST the name may belong to a file or a link. Opening it with these flags
            // proves it is a real folder, and fchmod then acts on that very folder, not on a name.
            UniqueFd dir(::openat(parent.get(), leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!dir) return outside();
            // The owner keeps full access whatever the archive says; with a mode of 0555 the
            // folder's own entries could otherwise not be created.
            if (::fchmod(dir.get(), mode | S_IRWXU) != 0) return fail("chmod " + name + ": " + std::strerror(errno));
        } else if (type == '2') {
            // The lexical test comes before anything is replaced. The unlink then clears an
            // earlier file or link of the same name, because symlinkat does not overwrite; its
            // result is ignored since usually nothing is there.
            if (!link_stays_inside(*parts, link)) return outside();
            ::unlinkat(parent.get(), leaf, 0);
            if (::symlinkat(link.c_str(), parent.get(), leaf) != 0)
                return fail("symlink " + name + ": " + std::strerror(errno));
            links.push_back({*parts, link});
        } else if (type == '0' || type == '\0' || type == '7') {
            // O_NOFOLLOW makes a link left at this name fail with ELOOP, so data never goes
            // through it. A repeated file entry truncates the earlier file.
            UniqueFd out(::openat(parent.get(), leaf, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!out) return errno == ELOOP ? outside() : fail("create " + name + ": " + std::strerror(errno));
            std::uint64_t left = padded;
            std::uint64_t data_left = *size;
            while (left > 0) {
                std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
                if (read_exact(in.get(), buffer.data(), want) != static_cast<long long>(want)) return cut_off();
                // Reads cover the padding, writes only the data. For 70000 bytes, padded to 70144,
                // the first pass reads and writes 65536, the second reads 4608 and writes 4464.
                std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(data_left, want));
                if (int err = write_all(out.get(), std::string_view(buffer.data(), keep)); err != 0)
                    return fail("write " + name + ": " + std::strerror(err));
                left -= want;
                data_left -= keep;
            }
            // Set last, so the file stays private to its owner while it is being filled, and set
            // with fchmod because the umask would reduce a mode given to openat.
            if (::fchmod(out.get(), mode) != 0) return fail("chmod " + name + ": " + std::strerror(errno));
        } else {
            return fail("the update archive's entry \"" + name + "\" is neither a file, a folder nor a symbolic link");
        }
    }
    // A target may pass through a link that appears later in the archive, so all link paths are
    // gathered before the first target is walked.
    std::set<std::vector<std::string>> link_paths;
    for (const auto& link : links) link_paths.insert(link.parts);
    for (const auto& link : links) {
        if (!climbs_after_a_link(link, link_paths)) continue;
        std::string shown;
        for (const auto& part : link.parts) shown += (shown.empty() ? "" : "/") + part;
        return fail("the update archive's entry \"" + shown + "\" leads outside the staging folder");
    }
    return {};
}

}  // namespace quarn::shell::updater
