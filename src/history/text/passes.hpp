// passes.hpp — the finders of the redaction and the rewrites that apply them (private to this library).
// Every finder reads the same text and only reports the ranges it would replace; the ranges are merged
// and replaced once. So a value that one rule takes for a credential ("bearer apiKey : x") never hides
// the key that another rule needs, and the result does not depend on which rule ran first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "history/text/scan.hpp"

namespace quarn::history::passes {

using Spans = std::vector<scan::Span>;

// `needle` (ASCII lower case, ending in a letter) followed by white space: the credential after it.
void find_bearer_credentials(std::string_view text, std::string_view needle, Spans& spans);

// `needle` (ending in "="): the value after it, quoted or not; an empty value gets the marker inserted.
void find_parameter_values(std::string_view text, std::string_view needle, Spans& spans);

// "Basic" and white space followed by something shaped like base64 credentials.
void find_basic_credentials(std::string_view text, Spans& spans);

// key=value, key: value, "key":"value" … for keys whose name says they hold a secret.
void find_secret_assignments(std::string_view text, Spans& spans);

// Bare JWTs and "sk-" keys wherever they stand.
void find_jwts(std::string_view text, Spans& spans);
void find_sk_keys(std::string_view text, Spans& spans);

// Replaces every run of overlapping or touching spans by one value marker.
void mask(std::string& text, Spans& spans);

// Every http(s) address reduced to scheme, host, port and path.
void reduce_web_addresses(std::string& text);

}  // namespace quarn::history::passes
