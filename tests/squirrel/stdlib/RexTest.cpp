/*
 * Checks SQRex, a regular expression engine whose compile either succeeds or reports a message,
 * and whose searchRange and match run the compiled pattern over a [begin, end) range of
 * characters. searchRange returns the first match as begin and end pointers, while match needs the
 * whole range to be consumed. subExp and subExpCount expose the captures of the last match, and
 * matchError tells why a match was abandoned. The cases pin the engine's non-backtracking answers,
 * compiler messages, and the limits on nesting depth and steps for huge patterns and long texts.
 */
#include "sqstdrex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One search case: the pattern, the text, and the expected match offsets within the text.
struct SearchCase {
    const char *pattern;
    const char *text;
    int begin; // -1: no match
    int end;
};

// Names the case by pattern and text in test listings instead of the struct's raw bytes.
void PrintTo(const SearchCase &c, std::ostream *out) {
    *out << ::testing::PrintToString(std::string(c.pattern)) << " in " << ::testing::PrintToString(std::string(c.text));
}

class RexSearch : public testing::TestWithParam<SearchCase> {};

// The end pointer passed excludes the terminating NUL, and the returned pointers are turned into
// offsets from the start of the text.
TEST_P(RexSearch, FindsFirstMatchByTheNonBacktrackingRules)
{
    const SearchCase &c = GetParam();
    SQRex rex;
    const char *error = nullptr;
    ASSERT_TRUE(rex.compile(c.pattern, error)) << c.pattern << ": " << error;
    const char *b = nullptr, *e = nullptr;
    bool found = rex.searchRange(c.text, c.text + std::strlen(c.text), b, e);
    if (c.begin < 0) {
        EXPECT_FALSE(found) << c.pattern << " in '" << c.text << "'";
    } else {
        ASSERT_TRUE(found) << c.pattern << " in '" << c.text << "'";
        EXPECT_EQ(b - c.text, c.begin) << c.pattern << " in '" << c.text << "'";
        EXPECT_EQ(e - c.text, c.end) << c.pattern << " in '" << c.text << "'";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RexSearch, testing::Values(
    SearchCase{"a.*b", "axbyb", 0, 3},
    SearchCase{"\\w+\\b", "ab cd", 0, 1},
    SearchCase{"a+a", "aaa", 0, 2},
    SearchCase{"a.", "a", 0, 2},
    SearchCase{"a.*", "a", 0, 2},
    SearchCase{"(a|ab)c", "abc", -1, -1},
    SearchCase{"\\bfoo", "a foo b", -1, -1},
    SearchCase{"foo\\b", "a foo b", 2, 5},
    SearchCase{"$", "abc", -1, -1},
    SearchCase{"x*", "", -1, -1},
    SearchCase{"x*", "abc", 0, 0},
    SearchCase{")", "a)", 1, 2},
    SearchCase{"*a", "b*a", 1, 3},
    SearchCase{"a??", "xa?", 1, 3},
    SearchCase{"[z-a]", "az", -1, -1},
    SearchCase{"[a-\\d]", "xc", 1, 2},
    SearchCase{"[-a]", "x-", 1, 2},
    SearchCase{"[^a-c]+", "abxyc", 2, 4},
    SearchCase{"\\d{2,3}", "a12345", 1, 4},
    SearchCase{"\\d{2}", "a12345", 1, 3},
    SearchCase{"a{3,1}", "aaaa", -1, -1},
    SearchCase{"^b", "ab", -1, -1},
    SearchCase{"b$", "abb", 2, 3},
    SearchCase{"\\x+", "zz0fG", 2, 4},
    SearchCase{"a|b|c", "zzc", 2, 3},
    SearchCase{"(?:ab)+", "xababa", 1, 5}));

TEST(RexCapture, FollowsTheCounterNumberingRule)
{
    struct Case {
        const char *pattern;
        const char *text;
        // Group 0 is the whole match, and each pair is its begin offset and length.
        std::vector<std::pair<int, int>> groups; // begin, len
    };
    const std::vector<Case> cases = {
        {"(a)+", "aaa", {{0, 3}, {0, 1}}},
        {"(?:b|(a))(c)", "bc", {{0, 2}, {0, 0}, {0, 0}}},
        {"(a)|(b)", "b", {{0, 1}, {0, 0}, {0, 1}}},
        {"(\\w+) (\\w+)", "hello world", {{0, 11}, {0, 5}, {6, 5}}},
    };
    for (const Case &c : cases) {
        SQRex rex;
        const char *error = nullptr;
        ASSERT_TRUE(rex.compile(c.pattern, error)) << c.pattern;
        // subExpCount includes group 0, so "(a)|(b)" reports three captures.
        ASSERT_EQ(rex.subExpCount(), static_cast<int>(c.groups.size())) << c.pattern;
        const char *b = nullptr, *e = nullptr;
        ASSERT_TRUE(rex.searchRange(c.text, c.text + std::strlen(c.text), b, e)) << c.pattern;
        for (std::size_t i = 0; i < c.groups.size(); ++i) {
            const SQRex::Capture &m = rex.subExp(static_cast<int>(i));
            // A zero-length capture is compared as beginning at 0, so its begin pointer, which may
            // not point into the text, is never used.
            int begin = m.len == 0 ? 0 : static_cast<int>(m.begin - c.text);
            EXPECT_EQ(begin, c.groups[i].first) << c.pattern << " group " << i;
            EXPECT_EQ(m.len, c.groups[i].second) << c.pattern << " group " << i;
        }
    }
}

// match answers true only when the pattern consumes every character from begin to end, so "a*" on
// "aab" is false although it matches a prefix.
TEST(RexMatch, RequiresTheWholeText)
{
    struct Case {
        const char *pattern;
        const char *text;
        bool matches;
    };
    const Case cases[] = {
        {"a*", "", true}, {"a*", "aaa", true}, {"a*", "aab", false}, {"abc", "abcd", false},
        {"[0-9]+\\.[0-9]+", "3.25", true}, {"\\s*x\\s*", " \tx\n", true}, {"a.", "a", false},
    };
    for (const Case &c : cases) {
        SQRex rex;
        const char *error = nullptr;
        ASSERT_TRUE(rex.compile(c.pattern, error)) << c.pattern;
        EXPECT_EQ(rex.match(c.text, c.text + std::strlen(c.text)), c.matches) << c.pattern << " on " << c.text;
    }
}

// Each malformed pattern must fail compile with exactly this message; the empty pattern and a raw
// tab are rejected too.
TEST(RexCompile, ReportsEachCompilerMessage)
{
    struct Case {
        const char *pattern;
        const char *message;
    };
    const Case cases[] = {
        {"a**", "unexpected character"},
        {"a)", "unexpected character"},
        {"", "unexpected character"},
        {"(", "letter expected"},
        {"(a", "expected paren"},
        {"(?a)", "expected paren"},
        {"[]", "empty class"},
        {"[^]", "empty class"},
        {"[abc", "letter expected"},
        {"[a-]", "letter expected"},
        {"[\\d-z]", "cannot use character classes in ranges"},
        {"a{x}", "number expected"},
        {"a{2x", ", or } expected"},
        {"a{2,", "expected paren"},
        {"a{2,3", "expected paren"},
        {"a{1234567890}", "overflow in numeric constant"},
        {"a\tb", "letter expected"},
    };
    for (const Case &c : cases) {
        SQRex rex;
        const char *error = nullptr;
        EXPECT_FALSE(rex.compile(c.pattern, error)) << c.pattern;
        EXPECT_STREQ(error, c.message) << c.pattern;
    }
}

TEST(RexCompile, DeepGroupNestingIsAnErrorNotAStackOverflow)
{
    SQRex rex;
    const char *error = nullptr;
    // Twenty thousand open parentheses must be refused with a message instead of exhausting the
    // native stack.
    std::string deep(20000, '(');
    EXPECT_FALSE(rex.compile(deep.c_str(), error));
    EXPECT_STREQ(error, "groups nested too deep");
    // Two hundred nested groups around "a" compile and match, and the same SQRex object is reused
    // after the failed compile.
    std::string fine = std::string(200, '(') + "a" + std::string(200, ')');
    EXPECT_TRUE(rex.compile(fine.c_str(), error));
    const char *text = "a";
    EXPECT_TRUE(rex.match(text, text + 1));
}


// Joins count copies of text, used to build very long patterns and texts.
std::string Repeated(const std::string &text, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += text;
    return out;
}

TEST(RexMatch, ManyAlternativesMatchWithoutRecursingOncePerBranch)
{
    SQRex rex;
    const char *error = nullptr;
    // The pattern is 100,000 "a" alternatives followed by "b".
    ASSERT_TRUE(rex.compile((Repeated("a|", 100000) + "b").c_str(), error));
    for (const char *text : {"b", "a", "c"}) {
        SCOPED_TRACE(text);
        // Only "c" fails, and matchError stays null both after a success and after an ordinary
        // failure.
        EXPECT_EQ(rex.match(text, text + 1), *text != 'c');
        EXPECT_EQ(rex.matchError(), nullptr);
    }
    const char *text = "xxb";
    const char *begin = nullptr, *end = nullptr;
    // In "xxb" the first match found starts at offset 2.
    ASSERT_TRUE(rex.searchRange(text, text + 3, begin, end));
    EXPECT_EQ(begin - text, 2);
}

// Matches past the depth or step limit are abandoned with a reason, whichever call made them; the same
// shapes within the limits answer.
TEST(RexMatch, DeepOrLongMatchesAreAbandonedWithAReason)
{
    // The text is 100,000 'a' characters; each case uses its first textLength of them.
    const std::string as = Repeated("a", 100000);
    // Two hundred nested groups, each closed and repeated with ")+", around a single "a".
    const std::string nestedGroups = std::string(200, '(') + "a" + Repeated(")+", 200);
    const struct {
        const char *what;
        std::string pattern;
        std::size_t textLength;
        // A null error means both calls must succeed and leave matchError null.
        const char *error; // nullptr: the match answers true
    } cases[] = {
        {"100,000 repeats", Repeated("a+", 100000), 100000, "the match nests too deep"},
        {"repeats past the depth", Repeated("a+", SQRex::kMaxMatchDepth), 100000, "the match nests too deep"},
        {"repeats within the depth", Repeated("a+", 1000), 1000, nullptr},
        {"the deepest groups the compiler takes, repeated", nestedGroups, 100000, nullptr},
        {"a repeat whose stop walks the text and fails", "a+(a+c)+", 100000, "the match takes too many steps"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SQRex rex;
        const char *error = nullptr;
        ASSERT_TRUE(rex.compile(c.pattern.c_str(), error)) << error;
        const char *text = as.c_str();
        // Both match and searchRange must fail exactly when an error is expected, and matchError
        // must report it after each call, not only after the first.
        EXPECT_EQ(rex.match(text, text + c.textLength), c.error == nullptr);
        EXPECT_STREQ(rex.matchError(), c.error);
        const char *begin = nullptr, *end = nullptr;
        EXPECT_EQ(rex.searchRange(text, text + c.textLength, begin, end), c.error == nullptr);
        EXPECT_STREQ(rex.matchError(), c.error);
    }
}

} // namespace
