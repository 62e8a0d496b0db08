// Mutants of real-shaped config.toml files (spacing, quoting, comments after headers and keys, CRLF
// mixes, sub-tables, dotted spellings, a very long line): every valid one is taken over, the deny list
// holds, a second apply keeps the bytes and the give-back is exact; an invalid one is refused and a
// later revert leaves it alone.
#include <gmock/gmock.h>

#include <filesystem>
#include <random>

#include "codex_config/config_text.hpp"
#include "codex_config/model_catalog.hpp"
#include "codex_config/render/config_write.hpp"
#include "codex_config/render/native_revert.hpp"
#include "codex_control/codex_world.hpp"
#include "in_memory_keychain.hpp"
#include "platform/toml_read.hpp"

using namespace quarn;
using testkit::read_file;
using testkit::write_file;

namespace fs = std::filesystem;

namespace {

// The position in this list is the test parameter and also shifts the random seed, so a seed
// inserted in the middle gives every later one new mutants. Keys are written with exactly " = "
// because Mutator::line splits there; a line spelled otherwise would pass through unchanged.
const char* const seeds[] = {
    "model = \"gpt-5.5\"\nmodel_provider = \"openai\"\napproval_policy = \"never\"\n",
    "model_catalog_json = \"/h/fugu.json\"\nmodel_reasoning_effort = \"low\"\n\n[tui]\nnotifications = true\n",
    "[profiles.work]\nmodel = \"o3\"\nmodel_provider = \"azure\"\n\n[profiles.fast]\nmodel_reasoning_effort = \"low\"\n",
    "[desktop]\nconversationDetailMode = \"STEPS_PROSE\"\nzoom = 1\n",
    "desktop.conversationDetailMode = \"STEPS_PROSE\"\ntui.notifications = true\n",
    "[features]\nstandalone_web_search = false\nshell_snapshot = true\n\n[history]\npersistence = \"none\"\n",
    "[mcp_servers.asana]\ncommand = \"npx\"\nargs = [\"-y\", \"asana\"]\n\n[mcp_servers.asana.env]\nK = \"v\"\n\n"
    "[mcp_servers.docs]\ncommand = \"docs\"\n",
    "# 设置\nnotify = [\"say\", \"done\"]\n[projects.\"/tmp/p\"]\ntrust_level = \"trusted\"\n",
    "",
    "# only a comment\n",
};

// Every choice draws from the one engine in call order, so a draw added or removed anywhere
// changes all the mutants after it.
struct Mutator {
    std::mt19937 random;

    // The range is closed, 0 to 99: chance(20) holds for 0 to 19, twenty values of a hundred.
    bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; }
    // A braced list of string literals binds here with T as const char*, so literals of different
    // lengths fit. The reference points into a temporary array that ends with the caller's full
    // expression; callers copy the text within it.
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
    }

    std::string line(std::string_view text) {
        std::string l(text);
        // This views l, so it must not be read once l has been assigned a new text.
        std::string_view t = codex_config::trimmed(l);
        if (t.starts_with('[')) {
            // "[tui]" has 5 characters, so substr(1, 3) gives "tui" and the result is "[ tui ]". A
            // "[[" header is left out: losing one bracket at each end would make it "[ [a] ]",
            // which is not a header.
            if (chance(20) && !t.starts_with("[[")) l = "[ " + std::string(t.substr(1, t.size() - 2)) + " ]";
            if (chance(30)) l += pick({" # note", "\t# 注释", "  # [not.a.table]"});
            return l;
        }
        // The first " = " ends the key, so a value that contains the same characters stays whole.
        std::size_t eq = l.find(" = ");
        if (eq == std::string::npos || t.starts_with('#')) return l;
        std::string key = l.substr(0, eq), value = l.substr(eq + 3);
        // Quoting a dotted key as a whole would turn a path of two parts into one key with a dot
        // in its name, so only plain keys get quotes.
        bool bare = key.find_first_of(".\"' ") == std::string::npos;
        if (bare && chance(25)) key = chance(50) ? "\"" + key + "\"" : "'" + key + "'";
        // TOML reads all three as the same path, so a search for the plain spelling alone would
        // miss them.
        if (key == "desktop.conversationDetailMode" && chance(50))
            key = pick({"desktop.\"conversationDetailMode\"", "desktop . conversationDetailMode", "'desktop'.conversationDetailMode"});
        std::string spaced = key + pick({"=", " = ", "\t=\t", "  =  ", " =", "= "}) + value;
        if (chance(20)) spaced += pick({"  # mine", " # 我的", "\t#"});
        return spaced;
    }

    std::string file(std::string_view seed) {
        std::string out;
        auto lines = codex_config::split_lines(seed);
        if (chance(10)) out += "\n\n";
        // Each line draws its own ending, which is how CRLF and LF come to mix within one file.
        for (auto l : lines) out += line(l) + (chance(20) ? "\r\n" : "\n");
        // In a seed without asana this makes a server known only through a sub-table with a quoted
        // name; the deny list has to catch that too.
        if (chance(15)) out += "\n[mcp_servers.\"asana\".tools.search]\nenabled = true\n";
        if (chance(5)) out += "# " + std::string(100 * 1024, 'x') + "\n";
        if (chance(5)) out += "long = \"" + std::string(100 * 1024, 'y') + "\"\n";
        // After a CRLF line this leaves a lone "\r" at the end, which TOML does not take as a line
        // end, unless the newlines below complete it again. The check also keeps pop_back off an
        // empty text.
        if (chance(20) && out.ends_with('\n')) out.pop_back();
        if (chance(10)) out += "\n\n\n";
        return out;
    }
};

account::MeConfig gateway() {
    account::MeConfig config;
    config.token = "gw-token-9";
    config.base_url = "https://gw.example/v1";
    config.models = {"gpt-5.5", "gpt-6-sol"};
    return config;
}

Result<void> take_over() {
    account::PolicyEnforce policy;
    policy.reasoning_effort = "high";
    policy.mcp_deny = {"asana"};
    auto config = gateway();
    // The catalog goes first because the configuration names its path.
    auto catalog = TRY(codex_config::write_catalog(config.models, config.supported_reasoning_levels));
    TRY(codex_config::write_codex_config(config, "gpt-6-sol", catalog.path, std::nullopt, policy, std::nullopt));
    return {};
}

}  // namespace

class RoundTripFuzz : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RoundTripFuzz, EveryValidMutantIsTakenOverAndGivenBackExactly) {
    const std::size_t seed = GetParam();
    // Declared outside the loop, so it outlives each mutant's world and waits for the report
    // threads only once, at the end.
    testkit::InMemoryKeychain keychain;
    Mutator mutate{std::mt19937(20261227 + static_cast<unsigned>(seed))};
    // Counted for each seed on its own: at least 9 of its 16 mutants must parse.
    int valid = 0;
    for (int n = 0; n < 16; ++n) {
        std::string original = mutate.file(seeds[seed]);
        SCOPED_TRACE("mutant " + std::to_string(n) + ":\n" + original.substr(0, 2000));
        testkit::CodexWorld world;
        fs::path config = world.home().codex_home() / "config.toml";
        write_file(config, original);
        bool parses = codex_config::parse_toml(original).has_value();
        auto taken = take_over();
        // An invalid file may still be taken over when what makes it invalid is what the app removes.
        if (!taken) {
            // The check runs one way only: a refusal must mean the file was invalid. An invalid
            // file that was taken over goes through the same checks below and is just not counted
            // as valid.
            EXPECT_FALSE(parses) << taken.error();
            auto reverted = codex_config::revert_to_native();
            ASSERT_TRUE(reverted) << reverted.error();
            EXPECT_EQ(read_file(config), original);
            continue;
        }
        valid += parses;
        std::string rendered = read_file(config);
        auto document = codex_config::parse_toml(rendered);
        ASSERT_TRUE(document);
        EXPECT_FALSE((*document)["mcp_servers"]["asana"]) << rendered.substr(0, 4000);
        EXPECT_EQ((*document)["model_provider"].value_or(std::string()), "quarn");
        // The second run starts from the app's own output, so any pass that adds to its earlier
        // work shows up as a difference here.
        ASSERT_TRUE(take_over());
        EXPECT_EQ(read_file(config), rendered);
        auto reverted = codex_config::revert_to_native();
        ASSERT_TRUE(reverted) << reverted.error();
        EXPECT_EQ(read_file(config), original);
    }
    // The mutations keep most files valid; a fuzz that made them all invalid would test nothing.
    EXPECT_GT(valid, 8);
}

// The end of the range is exclusive: ten seeds give the parameters 0 to 9, and a new seed gets its
// test without a change here.
INSTANTIATE_TEST_SUITE_P(EachSeed, RoundTripFuzz, ::testing::Range<std::size_t>(0, std::size(seeds)));
