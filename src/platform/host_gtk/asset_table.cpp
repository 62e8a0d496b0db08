#include "platform/host_gtk/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace quarn::host_gtk {

namespace {

// `out` is exactly as long as the recorded content.
Result<void> brotli_decode(const Asset& a, std::span<unsigned char> out) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return fail(std::string(a.path) + ": no memory for the Brotli decoder");
    unsigned char none = 0;  // the decoder wants a writable place even for empty content
    std::size_t available_in = a.size;
    const std::uint8_t* next_in = a.data;
    std::size_t available_out = out.size();
    std::uint8_t* next_out = out.empty() ? &none : out.data();
    std::size_t total_out = 0;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, &total_out);
    switch (r) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            return fail(std::string(a.path) + ": decodes to more than its recorded " + std::to_string(a.decoded_size) +
                        " bytes");
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            return fail(std::string(a.path) + ": the Brotli stream is cut short");
        default:
            return fail(std::string(a.path) + ": not a valid Brotli stream (" +
                        BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())) + ")");
    }
    if (available_in != 0) return fail(std::string(a.path) + ": bytes follow the end of the Brotli stream");
    if (total_out != a.decoded_size)
        return fail(std::string(a.path) + ": decodes to " + std::to_string(total_out) + " bytes, not the recorded " +
                    std::to_string(a.decoded_size));
    return {};
}

}  // namespace

Result<void> Asset::decode_into(std::span<unsigned char> out) const {
    if (out.size() != content_size())
        return fail(std::string(path) + ": room for " + std::to_string(out.size()) + " bytes, the content has " +
                    std::to_string(content_size()));
    if (encoding == AssetEncoding::brotli) return brotli_decode(*this, out);
    if (size != 0) std::memcpy(out.data(), data, size);
    return {};
}

Result<std::string> Asset::decoded() const {
    std::string content(content_size(), '\0');
    TRY(decode_into({reinterpret_cast<unsigned char*>(content.data()), content.size()}));
    return content;
}

const Asset* AssetTable::find(std::string_view path) const {
    auto all_entries = all();
    auto found = std::lower_bound(all_entries.begin(), all_entries.end(), path,
                                  [](const Asset& a, std::string_view p) { return std::string_view(a.path) < p; });
    if (found == all_entries.end() || std::string_view(found->path) != path) return nullptr;
    return &*found;
}

const Asset* AssetTable::resolve(std::string_view request_path) const {
    if (request_path.starts_with('/')) request_path.remove_prefix(1);
    if (request_path.empty()) return find("/index.html");
    std::string path = "/" + std::string(request_path);
    if (const Asset* a = find(path)) return a;
    if (const Asset* a = find(path + ".html")) return a;
    if (const Asset* a = find(path + "/index.html")) return a;
    return find("/index.html");
}

}  // namespace quarn::host_gtk
