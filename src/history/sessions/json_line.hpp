// json_line.hpp — one line of a session file read as JSON without building a tree.
// A checked pass accepts exactly the texts the app's JSON reader accepts and notes where each value
// lies, so a caller reads the few fields it needs out of lines of many kilobytes: no allocation per
// value, and a string is decoded only when asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::history::json_line {

enum class Kind : std::uint8_t { object, array, string, number, literal };

struct Node {
    Kind kind = Kind::literal;
    bool escaped = false;    // a string holding escapes: its raw bytes are not its text
    std::size_t begin = 0;   // raw bytes; a string's without its quotes
    std::size_t end = 0;
    std::size_t after = 0;   // the index of the node after this one and all it holds
};

class Tape;

// A value of a read line, or a missing one (a member that is not there).
class Value {
public:
    Value() = default;
    Value(const Tape* tape, std::size_t index) : m_tape(tape), m_index(index) {}

    bool exists() const { return m_tape != nullptr; }
    bool is_object() const { return is(Kind::object); }
    bool is_array() const { return is(Kind::array); }
    bool is_string() const { return is(Kind::string); }

    // The last member named `key`, as the reader keeps the last of repeated keys; missing when this is
    // no object or has none.
    Value member(std::string_view key) const;
    // A string's text, escapes decoded; empty for any other value.
    std::string text() const;
    // Appends a string's text to `out`; nothing for any other value.
    void append_text(std::string& out) const;
    // Whether this is a string whose text is `expected`.
    bool text_is(std::string_view expected) const;
    // A non-negative integer that fits 64 bits, else 0.
    std::uint64_t count() const;

    // Calls `item` for each element of an array; nothing for any other value.
    template <typename F>
    void for_each_item(F&& item) const;

private:
    bool is(Kind kind) const;
    const Node& node() const;

    const Tape* m_tape = nullptr;
    std::size_t m_index = 0;
};

class Tape {
public:
    // Reads `line`, which must be valid UTF-8 (its file was checked whole). False when the JSON reader
    // would refuse it: a byte order mark may lead, no comments, a number that overflows a double fails.
    bool read(std::string_view line);
    // The value read; the line must stay alive while it is used.
    Value root() const { return Value(this, 0); }

    std::string_view text() const { return m_text; }
    const Node& node(std::size_t index) const { return m_nodes[index]; }

private:
    bool string_at(std::size_t& pos);
    bool number_at(std::size_t& pos);
    bool scalar_at(std::size_t& pos);
    bool key_at(std::size_t& pos);
    std::size_t add(Kind kind, std::size_t begin);

    std::string_view m_text{};
    std::vector<Node> m_nodes{};
    std::vector<std::size_t> m_open{};
};

template <typename F>
void Value::for_each_item(F&& item) const {
    if (!is_array()) return;
    for (std::size_t i = m_index + 1; i < node().after; i = m_tape->node(i).after) item(Value(m_tape, i));
}

}  // namespace quarn::history::json_line
