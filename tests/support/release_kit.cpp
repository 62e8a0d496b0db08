/*
 * Makes signed test releases by running the real minisign and tar, and turns keys and signatures
 * into Base64 text with a small codec of its own. The key pair is written when a ReleaseKit is
 * constructed and stays in its folder, where signing reads the secret key and leaves its signature
 * files. The free functions build and pack a bundle and describe a folder tree as a map that two
 * moments can be compared by.
 */
#include "support/release_kit.hpp"

#include <stdexcept>

#include "platform/process.hpp"
#include "support/temp_home.hpp"

namespace quarn::testkit {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Fails both when the tool could not be run and when it ran without success; in the second case
// the message carries its error output, then its standard output.
void run_or_throw(const std::vector<std::string>& argv, const std::optional<std::string>& input = std::nullopt) {
    auto out = process::run({.argv = argv, .stdin_data = input, .timeout = std::chrono::seconds(60)});
    if (!out || !out->success())
        throw std::runtime_error(argv[0] + " failed: " + (out ? out->err + out->out : out.error()));
}

}  // namespace

ReleaseKit::ReleaseKit(fs::path dir) : m_dir(std::move(dir)) {
    fs::create_directories(m_dir);
    // -W makes a key without a password, so signing needs no prompt, and -f replaces a key pair
    // already in the folder.
    run_or_throw(
        {"minisign", "-G", "-W", "-f", "-p", (m_dir / "key.pub").string(), "-s", (m_dir / "key.sec").string()});
}

std::string ReleaseKit::public_key() const {
    return base64(read_file(m_dir / "key.pub"));
}

std::string ReleaseKit::sign(const fs::path& file, bool legacy, const std::string& trusted_comment) const {
    // The two kinds get different names, so signing app.tar.gz both ways leaves app.tar.gz.minisig
    // and app.tar.gz.legacy.minisig side by side.
    fs::path sig = m_dir / (file.filename().string() + (legacy ? ".legacy.minisig" : ".minisig"));
    std::vector<std::string> argv = {"minisign", "-S",           "-s", (m_dir / "key.sec").string(),
                                     "-m",       file.string(),  "-x", sig.string(),
                                     "-t",       trusted_comment};
    // Position 2 is right after "-S", before the "-s" and its value.
    if (legacy) argv.insert(argv.begin() + 2, "-l");
    run_or_throw(argv, std::string());
    return base64(read_file(sig));
}

void make_fake_bundle(const fs::path& bundle, const std::string& marker) {
    fs::create_directories(bundle / "Contents/MacOS");
    write_file(bundle / "Contents/MacOS/quarn", "#!/bin/sh\necho " + marker + "\n");
    fs::permissions(bundle / "Contents/MacOS/quarn", fs::perms(0755));
    write_file(bundle / "Contents/Info.plist", "<plist><string>" + marker + "</string></plist>\n");
    fs::create_directories(bundle / "Contents/Resources");
    // The target is resolved from Contents/Resources, so the link still works after the bundle is
    // moved. create_symlink throws when the link exists, so each call needs a fresh bundle path.
    fs::create_symlink("../MacOS/quarn", bundle / "Contents/Resources/launcher");
}

void pack_tar_gz(const fs::path& folder, const fs::path& archive) {
    // Changing to the parent first keeps its path out of the archive: /tmp/a/App is stored as App.
    run_or_throw({"tar", "-czf", archive.string(), "-C", folder.parent_path().string(), folder.filename().string()});
}

std::string base64(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap round for inputs shorter than two
    // bytes. "Man" gives 0x4D616E, cut into 19, 22, 5 and 46: "TWFu".
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += alphabet[(n >> shift) & 63];
    }
    // One or two bytes are left, padded with zero bits: "Ma" becomes "TWE=" and "M" becomes
    // "TQ==".
    if (i < bytes.size()) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Skips whatever is outside the alphabet, such as line feeds and "=", so it never reports bad
// input. For "TQ==", 19 and 16 make 1232 with 12 bits; shifting by 4 gives 77, "M", and the last 4
// bits are dropped. Old bits running off the top of n do no harm, as at most 12 low bits are in
// use.
std::string unbase64(std::string_view text) {
    std::string out;
    unsigned n = 0;
    int bits = 0;
    for (char c : text) {
        auto at = alphabet.find(c);
        if (at == std::string_view::npos) continue;
        n = (n << 6) | static_cast<unsigned>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((n >> bits) & 0xFF);
        }
    }
    return out;
}

std::map<std::string, std::string> tree_snapshot(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto& path = it->path();
        // symlink_status looks at the link itself, so a link is recorded by its target text and
        // not as the file it leads to.
        auto status = fs::symlink_status(path);
        // The mode is written in decimal: 0755 appears as 493.
        std::string mode = std::to_string(static_cast<unsigned>(status.permissions()));
        std::string entry;
        if (fs::is_symlink(status))
            entry = "link " + fs::read_symlink(path).string();
        else if (fs::is_directory(status))
            entry = "dir " + mode;
        else
            entry = "file " + mode + " " + read_file(path);
        tree[fs::relative(path, root).string()] = entry;
    }
    return tree;
}

}  // namespace quarn::testkit
