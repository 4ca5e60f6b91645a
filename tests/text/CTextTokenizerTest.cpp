/*
 * Checks the markup tokenizer against a table of inputs, comparing each by its return value and by
 * a one-line rendering of the token lines it leaves behind. describe flattens tokenizer.lines into
 * one string, so a single comparison covers a whole result: each line is bracketed, text tokens
 * are quoted with control characters escaped, and tag tokens are written with their attributes. A
 * second table feeds the overload that collects MarkupProblem records and compares them as
 * "line:character what" strings. Further tests check that a token is text or tag but never both,
 * that the argument is left unchanged, and how toUpperAscii treats bytes outside ASCII.
 */
#include "text/CTextTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvane;

namespace
{

// Makes control characters visible so a failing expectation prints on one line; "a\tb" becomes a,
// backslash, t, b. Every other byte, multi-byte sequences included, is copied as it is.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\0')
            out += "\\0";
        else
            out += c;
    }
    return out;
}

// Lines as "[...]" holding "text" and <TAG KEY='value'> tokens.
std::string describe(const CTextTokenizer& tokenizer)
{
    // Each line becomes one bracketed group, so a tokenizer with no lines gives "" and a line with
    // no tokens gives "[]"; the expected strings rely on both.
    std::string out;
    for (const auto& line : tokenizer.lines)
    {
        out += "[";
        for (size_t i = 0; i < line.size(); ++i)
        {
            const auto& token = line[i];
            // Tokens after the first are joined by one blank, so a bracket holds no leading or
            // trailing blank.
            if (i)
                out += " ";
            // A token with non-empty text is drawn as text and its name is ignored; one with empty
            // text is drawn as a tag even when its name is empty, which is how "< T='c'>" appears
            // among the expected lines.
            if (!token.text.empty())
                out.append("\"").append(escaped(token.text)).append("\"");
            else
            {
                out += "<" + token.name;
                for (const auto& attribute : token.attributes)
                    out += " " + attribute.key + "='" + escaped(attribute.value) + "'";
                out += ">";
            }
        }
        out += "]";
    }
    return out;
}

// One table row: a label streamed on failure, the input, the expected return of tokenize and the
// expected describe string.
struct Case
{
    const char* what;
    std::string text;
    // 0 in the rows with a broken ruby shorthand, 1 in every other row.
    int result;
    std::string lines;
};

} // namespace

TEST(CTextTokenizer, EdgeCases)
{
    using namespace std::string_literals;
    // Some rows expect input to be dropped, such as a stray "<" taking its line or a quoted value
    // open across a line end taking what follows; these rows pin that behaviour. The s suffix on
    // the NUL row keeps the zero byte, where a plain literal would end at it.
    const Case cases[] = {
        {"ruby shorthand", "#{かな}漢字#", 1, "[<RUBY TEXT='かな'> \"漢字\" </RUBY>]"},
        {"ruby shorthand twice", "a#{x}y#b#{p}q#", 1, "[\"a\" <RUBY TEXT='x'> \"y\" </RUBY> \"b\" <RUBY TEXT='p'> \"q\" </RUBY>]"},
        {"ruby without closing #", "#{a}b", 0, ""},
        {"ruby without }", "#{ab", 0, ""},
        {"second ruby open", "#{a}b# #{c", 0, ""},
        {"two lines", "ab\ncd", 1, "[\"ab\\n\"][\"cd\"]"},
        {"CR dropped", "ab\r\n", 1, "[\"ab\\n\"]"},
        {"blank line kept", "a\n\nb", 1, "[\"a\\n\"][\"\\n\"][\"b\"]"},
        {"comment swallows line end", "ab // note\ncd", 1, "[\"ab \"][\"cd\"]"},
        {"comment-only line", "// note\ncd", 1, "[\"cd\"]"},
        {"literal <", "1 &< 2", 1, "[\"1 < 2\"]"},
        {"& at the end", "a&", 1, "[\"a&\"]"},
        {"tag and attribute", "<ruby text='x'>", 1, "[<RUBY TEXT='x'>]"},
        {"two attributes", "<RUBY text='a' size='b'>", 1, "[<RUBY TEXT='a' SIZE='b'>]"},
        {"attribute right behind quote", "<RUBY text='a'size='b'>", 1, "[<RUBY TEXT='a' SIZE='b'>]"},
        {"TABs between attributes", "<RUBY\ttext='a'\t\tsize='B'>", 1, "[<RUBY TEXT='a' SIZE='B'>]"},
        {"empty tag", "<>", 1, ""},
        {"closing tag", "</I>", 1, "[</I>]"},
        {"brackets inside quotes", "<RUBY text='a<b>'>", 1, "[<RUBY TEXT='a<b>'>]"},
        {"comment inside quotes", "<RUBY text='a//b'>", 1, "[<RUBY>]"},
        {"quoted value over two lines", "<RUBY text='a\nb'>c", 1, "[<RUBY>][]"},
        {"comment in quotes, value goes on", "<R t='a//b\nc'>d", 1, "[<R>][< T='c'> \"d\"]"},
        {"stray < drops the line", "a<b<c>d\nxyz", 1, "[\"xyz\"]"},
        {"stray < at the end keeps the line", "a<b<c", 1, "[\"a\"]"},
        {"stray < before LF", "a<b<c\n", 1, ""},
        {"TAB in text dropped", "a\tb", 1, "[\"ab\"]"},
        {"blanks in text kept", " a  b ", 1, "[\" a  b \"]"},
        {"unquoted value carries state", "<RUBY text=abc>x\ny\n<I>", 1, "[<RUBY>][]"},
        {"blank after tag name", "<CENTER >abc\nxyz", 1, "[<CENTER>][]"},
        {"last byte TAB", "ab\t", 1, "[\"ab\\t\"]"},
        {"last byte CR", "ab\r", 1, "[\"ab\"]"},
        {"NUL ends a line", "ab\0cd"s, 1, "[\"ab\\0\"][\"cd\"]"},
        {"text around tags", "x<I>y</I>z", 1, "[\"x\" <I> \"y\" </I> \"z\"]"},
        {"tag name upper-cased, value kept", "<center Size='aB'>", 1, "[<CENTER SIZE='aB'>]"},
        {"multi-byte is never markup", "\xe3\x81\x82<I>\xe3\x81\x82", 1, "[\"あ\" <I> \"あ\"]"},
        {"cut sequence at the end", "a\xe3\x81", 1, "[\"a\xe3\x81\"]"},
        {"lead byte hides a quote", "<R t='\xc3'x'>", 1, "[<R T='\xc3'x'>]"},
        {"empty text", "", 1, ""},
        {"unclosed tag at the end", "ab<CEN", 1, "[\"ab\"]"},
    };
    for (const Case& c : cases)
    {
        // A fresh tokenizer for each row keeps lines from an earlier row out of the comparison.
        CTextTokenizer tokenizer;
        EXPECT_EQ(tokenizer.tokenize(c.text), c.result) << c.what;
        EXPECT_EQ(describe(tokenizer), c.lines) << c.what;
    }
}

// Told what is wrong and where, the tokenizer keeps an open ruby shorthand as text instead of failing.
TEST(CTextTokenizer, ProblemsAreToldWithTheirPlace)
{
    // These rows hold no return value because the problem-collecting overload is expected to
    // return 1 every time, even for "#{a}b# #{c", which the plain overload rejects with 0 and
    // which here is kept as text.
    const struct
    {
        const char* what;
        std::string text;
        std::string lines;
        std::vector<std::string> problems; // "line:character what"
    } cases[] = {
        {"well formed", "#{かな}漢字#<I>a</I>\n<CENTER>b</CENTER>", "[<RUBY TEXT='かな'> \"漢字\" </RUBY> <I> \"a\" </I> \"\\n\"][<CENTER> \"b\" </CENTER>]", {}},
        {"open ruby", "ab\nc#{ゆうひ}夕日", "[\"ab\\n\"][\"c#{ゆうひ}夕日\"]",
         {"2:2 the ruby \"#{ゆうひ}夕日\" is not closed (ruby is written #{ruby}base#); it is shown as written"}},
        {"open ruby after a closed one", "#{a}b# #{c", "[<RUBY TEXT='a'> \"b\" </RUBY> \" #{c\"]",
         {"1:8 the ruby \"#{c\" is not closed (ruby is written #{ruby}base#); it is shown as written"}},
        {"unknown tag, once per name", "a\n<COLOR>x</COLOR><color>", "[\"a\\n\"][<COLOR> \"x\" </COLOR> <COLOR>]",
         {"2:0 the tag <COLOR> is not one the text knows (RUBY, CENTER, I and their closing tags); it shows nothing"}},
        {"stray < drops the line", "a<b<c>d\nxyz", "[\"xyz\"]",
         {"1:0 a \"<\" inside a tag (write &< for a \"<\" in the text); the whole line is left out"}},
        {"unclosed tag at the end", "ab<CEN", "[\"ab\"]",
         {"1:0 the text ends inside a tag: a \"<\" without its \">\", or a quote without its pair"}},
    };
    for (const auto& c : cases)
    {
        CTextTokenizer tokenizer;
        std::vector<MarkupProblem> problems;
        EXPECT_EQ(tokenizer.tokenize(c.text, problems), 1) << c.what;
        EXPECT_EQ(describe(tokenizer), c.lines) << c.what;
        std::vector<std::string> told;
        // Flattening to strings lets the whole list be compared at once, so an extra, missing or
        // reordered report also fails.
        for (const MarkupProblem& problem : problems)
            told.push_back(std::to_string(problem.line) + ":" + std::to_string(problem.character) + " " + problem.what);
        EXPECT_EQ(told, c.problems) << c.what;
    }
}

TEST(CTextTokenizer, TokensAreTextOrTagNeverBoth)
{
    CTextTokenizer tokenizer;
    // The input yields text, tag and text on the first line and text on the second, so both kinds
    // of token reach the check.
    ASSERT_EQ(tokenizer.tokenize("ab<RUBY text='x'>cd\nef"), 1);
    ASSERT_EQ(tokenizer.lines.size(), 2u);
    for (const auto& line : tokenizer.lines)
        for (const auto& token : line)
            EXPECT_NE(token.text.empty(), token.name.empty() && token.attributes.empty());
}

TEST(CTextTokenizer, ArgumentIsNotChanged)
{
    const std::string text = "#{かな}漢字#";
    // The copy is compared after the call, so any in-place edit of the input, such as upper-casing
    // a tag name, would show.
    const std::string copy = text;
    CTextTokenizer tokenizer;
    tokenizer.tokenize(text);
    EXPECT_EQ(text, copy);
}

TEST(ToUpperAscii, LettersOnly)
{
    // Only a to z are raised; é is a two-byte UTF-8 sequence whose bytes lie outside ASCII and
    // stay.
    std::string text = "abcé";
    toUpperAscii(text);
    EXPECT_EQ(text, "ABCé");
    // The literal is split so the hex escapes cannot swallow the letter after them; 0xFE and 0xFF
    // never begin a UTF-8 sequence, and the letters after them are still raised.
    std::string odd = "a\xfe" "b\xff" "c";
    toUpperAscii(odd);
    EXPECT_EQ(odd, "A\xfe" "B\xff" "C");
    std::string cut = "a\xe3" "b"; // the sequence would run past the end
    toUpperAscii(cut);
    // The b stays lower case although it is an ASCII letter, so the lead byte makes toUpperAscii
    // pass over the bytes its sequence would cover, even when they run short.
    EXPECT_EQ(cut, "A\xe3" "b");
}
