// What the updater's logs may show of a text: passwords and tokens taken
// out, control characters escaped, so that no outside text (a server's
// answer, a package address, a tool's or the helper's reply) can leak a
// secret into a log or forge a line of it.
// Thread-safety: pure functions; any thread.
#pragma once

#include <string>

namespace Tembrix {
namespace stlutils {
/// The text that stands where a credential was.
constexpr const char* kHiddenText = "<hidden>";

/// Copy of a log text with every credential taken out, applied to every
/// record of the update log and of the diagnostic log engine. Credentials
/// are hidden only where they are credentials; every other text stays:
///  - an address with a scheme ("http://user:pw@host/...") keeps only the
///    user name of its user information ("http://user@host/..."); the user
///    information runs from "//" to the last "@" before the next "/", "?"
///    or "#", and may hold blanks and quotes when an "@" follows them;
///  - an address without scheme that starts a word ("user:pw@host/...")
///    loses its password the same way;
///  - the value of a parameter named like a secret ("password=", "token=",
///    "secret=", "key=", "sig=" ... of a query or free text) becomes
///    "<hidden>";
///  - an "Authorization:" or "Proxy-Authorization:" header keeps its scheme
///    word and shows "<hidden>" for the rest of the line: at the start of a
///    line in any case; within a line when the header is written in its
///    usual capitals or names a known scheme (Basic, Bearer, Digest ...).
std::string hide_passwords(const std::string& text);

/// Copy of one whole address without the password of its user information
/// and without the values of its secret query parameters. Unlike
/// hide_passwords it knows where the address ends, so blanks, quotes and
/// "@" inside the user information are taken out whole.
std::string hide_url_credentials(const std::string& address);

/// Copy of `text` with every control character (below 0x20, and 0x7F)
/// written as an escape: "\n", "\r", "\t" or "\xHH". With
/// `keepLineBreaks`, line feeds and tabs stay as they are.
std::string escape_controls(const std::string& text, bool keepLineBreaks = false);
}  // namespace stlutils
}  // namespace Tembrix
