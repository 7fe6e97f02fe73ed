/*
 * Matches a name against a pattern by cutting the pattern into tokens and searching recursively
 * over pairs of token index and name position. Each pair's answer is remembered, so patterns with
 * several stars do not repeat work.
 */
#include "platform/fs/Wildcard.h"

#include <vector>

namespace platform {
namespace {

enum class Kind { Literal, Star, StarToLastDot, QuestionMark, DotOrEnd };

struct Token {
    Kind kind;
    wchar_t c = 0;
};

std::vector<Token> Tokenize(std::wstring_view pattern) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        // The null character stands for the end of the pattern, so a final dot becomes DotOrEnd.
        // "*.*" gives StarToLastDot, DotOrEnd, Star, while the dot of "*.txt" stays a Literal.
        const wchar_t next = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
        if (c == L'*') tokens.push_back({next == L'.' ? Kind::StarToLastDot : Kind::Star});
        else if (c == L'?') tokens.push_back({Kind::QuestionMark});
        else if (c == L'.' && (next == L'*' || next == L'?' || next == L'\0')) tokens.push_back({Kind::DotOrEnd});
        else tokens.push_back({Kind::Literal, c});
    }
    return tokens;
}

class Matcher {
public:
    Matcher(std::wstring_view name, std::vector<Token> tokens)
        : name_(name), tokens_(std::move(tokens)), memo_((tokens_.size() + 1) * (name_.size() + 1), kUnknown) {}

    bool Match(std::size_t t, std::size_t n) {
        // The reference outlives the recursion in Compute because memo_ is never resized. Rows are
        // one longer than the name, as n may equal its length.
        signed char& known = memo_[t * (name_.size() + 1) + n];
        if (known == kUnknown) known = Compute(t, n) ? 1 : 0;
        return known == 1;
    }

private:
    static constexpr signed char kUnknown = -1;

    bool Compute(std::size_t t, std::size_t n) {
        if (t == tokens_.size()) return n == name_.size();
        const Token& token = tokens_[t];
        const bool atEnd = n == name_.size();
        switch (token.kind) {
        case Kind::Literal: return !atEnd && name_[n] == token.c && Match(t + 1, n + 1);
        case Kind::Star:
            for (std::size_t k = n; k <= name_.size(); ++k) {
                if (Match(t + 1, k)) return true;
            }
            return false;
        case Kind::StarToLastDot: {
            const std::size_t lastDot = name_.rfind(L'.');
            // The limit makes "*." refuse "a.b": the star may stop at position 1 at the latest, so
            // it cannot run to the end, where DotOrEnd would match.
            const std::size_t limit = lastDot != std::wstring_view::npos && lastDot >= n ? lastDot : name_.size();
            for (std::size_t k = n; k <= limit; ++k) {
                if (Match(t + 1, k)) return true;
            }
            return false;
        }
        case Kind::QuestionMark:
            if (atEnd || name_[n] == L'.') return Match(t + 1, n);
            return Match(t + 1, n + 1);
        case Kind::DotOrEnd:
            if (atEnd) return Match(t + 1, n);
            return name_[n] == L'.' && Match(t + 1, n + 1);
        }
        return false;
    }

    // name_ and tokens_ must stay declared before memo_, whose size is computed from both during
    // construction.
    std::wstring_view name_;
    std::vector<Token> tokens_;
    std::vector<signed char> memo_;
};

}  // namespace

bool MatchesWildcard(std::wstring_view name, std::wstring_view pattern) {
    Matcher matcher(name, Tokenize(pattern));
    return matcher.Match(0, 0);
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

}  // namespace platform
